export const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// "median 123 ms (runs 120, 123, 130)"
export const medianOfRuns = (values: number[], unit = "ms", digits = 0) =>
  `median ${median(values).toFixed(digits)} ${unit} (runs ${values.map((value) => value.toFixed(digits)).join(", ")})`;
