/// <reference types="react-syntax-highlighter" />

// The highlighter's module declarations, and the part of its grammar
// registry that the preview uses.
declare module "refractor/core" {
  export interface Grammar {
    (prism: unknown): void;
    displayName: string;
    aliases: string[];
  }
  const refractor: {
    register(grammar: Grammar): void;
    registered(language: string): boolean;
    listLanguages(): string[];
  };
  export default refractor;
}

// Exported by the library but missing from its published types.
declare module "react-syntax-highlighter/dist/esm/create-element" {
  export function createStyleObject(
    classNames: string[],
    elementStyle: React.CSSProperties,
    stylesheet: { [selector: string]: React.CSSProperties },
  ): React.CSSProperties;
}
