// The focus session's placard. The session work fills this in; until then no session is
// known, and the intervention only needs the placard put away when it takes a cat holding it.
import { el } from './stage.js';

/** True while a focus session is running as far as the page knows. */
export const sessionRunning = () => false;

/** True while the cat holds the placard up. */
export const placardShown = () => false;

export function hidePlacard() {
  if (el.placard && !el.placard.hidden) el.placard.hidden = true;
}

/** A click on the cat while it holds the placard. */
export function patPlacard() {}
