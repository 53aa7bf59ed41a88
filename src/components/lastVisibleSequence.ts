/**
 * The sequence of the lowest message row that is at least partly visible.
 *
 * The visible band is the inside of `area` (below its top border, down to the
 * smaller of its bottom edge and the end of its inner height, so neither the
 * border nor a horizontal scroll bar counts). The rows are the children of
 * `rows` (the area itself unless another list is given) that carry a
 * non-zero `data-sequence`; they are looked at from the last to the first,
 * and the first one that overlaps the band by any amount gives the answer.
 * With `sequence` only the row of that sequence counts, so the answer is
 * that sequence when its row is visible and 0 otherwise.
 *
 * 0 when the area or the list is missing, or the area has no height.
 */
export function lastVisibleSequence(
  area: Element | null | undefined,
  sequence?: number,
  rows: Element | null | undefined = area,
): number {
  if (!area || !rows) return 0;
  const box = area.getBoundingClientRect();
  if (box.height <= 0) return 0;
  const top = box.top + area.clientTop;
  const bottom = Math.min(box.bottom, top + area.clientHeight);
  const children = rows.children;
  for (let index = children.length - 1; index >= 0; index -= 1) {
    const child = children[index];
    if (!child) continue;
    const value = Number(child.getAttribute("data-sequence"));
    if (!Number.isFinite(value) || value === 0) continue;
    if (sequence !== undefined && value !== sequence) continue;
    const row = child.getBoundingClientRect();
    if (Math.min(bottom, row.bottom) > Math.max(top, row.top)) return value;
  }
  return 0;
}
