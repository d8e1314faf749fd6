// Following the pointer. The pointer-follow work fills this in; until then the pointer never
// counts as in use.

/** True while the pointer is being followed. */
export const cursorIsLive = () => false;

/** Starts or stops watching the pointer, as the `follow` setting says. */
export function watchCursor() {}

/** A spell of following the pointer, for as long as it stays in use. */
export async function followSpell() {}
