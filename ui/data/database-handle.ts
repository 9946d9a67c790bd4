import { invokeCommand } from "./bridge";

export type SqlValue = string | number | boolean | null;

export interface ExecuteResult {
  lastInsertId: number;
  rowsAffected: number;
}

// A database opened by the host, named by the identifier the host answered.
export class DatabaseHandle {
  constructor(readonly path: string) {}

  static async load(url: string): Promise<DatabaseHandle> {
    return new DatabaseHandle(await invokeCommand<string>("plugin:sql|load", { db: url }));
  }

  static get(url: string): DatabaseHandle {
    return new DatabaseHandle(url);
  }

  async execute(query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    const [rowsAffected, lastInsertId] = await invokeCommand<[number, number]>("plugin:sql|execute", {
      db: this.path,
      query,
      values,
    });
    return { lastInsertId, rowsAffected };
  }

  select<Row>(query: string, values: SqlValue[] = []): Promise<Row[]> {
    return invokeCommand<Row[]>("plugin:sql|select", { db: this.path, query, values });
  }

  // Names the database by its argument; without one the host closes them all.
  close(db?: string): Promise<boolean> {
    return invokeCommand<boolean>("plugin:sql|close", db === undefined ? {} : { db });
  }
}
