/** A count as a badge shows it: "99+" above 99. */
export function countLabel(count: number, format: (value: number) => string = String): string {
  return count > 99 ? "99+" : format(count);
}
