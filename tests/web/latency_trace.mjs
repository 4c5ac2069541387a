// The page's latency trace (web/worker.js) read: which frame first shows each key-down's effect.
// The records come in their order: { key: [at, handled, taken, entries] } for each key-down the
// worker gave the game, { frame: [shown, entries] } for each frame shown, entries being the key
// queue's after each. The game reads its queue only between waits and shows the frame it then
// drew before it waits again, so the entries gone at a frame are the oldest keys, read for it.

// Each key-down that made an entry in the key queue, in order: { key, frame, shown, next }, frame
// being the index among the frames shown of the first that shows its effect, shown its time and
// next the time of the frame after it (null when there is none, or for a key never read).
export function keyEffects(records) {
  const effects = [];
  const unread = [];
  let entries = 0;
  let frames = 0;
  let waitingForNext = [];
  for (const record of records) {
    if (record.key) {
      const after = record.key[3];
      if (after > entries) {
        const effect = { key: record.key, frame: null, shown: null, next: null };
        effects.push(effect);
        unread.push(effect);
      }
      entries = after;
      continue;
    }
    const [shownAt, after] = record.frame;
    for (const effect of waitingForNext) effect.next = shownAt;
    waitingForNext = [];
    for (let read = entries - after; read > 0 && unread.length > 0; --read) {
      const effect = unread.shift();
      effect.frame = frames;
      effect.shown = shownAt;
      waitingForNext.push(effect);
    }
    entries = after;
    ++frames;
  }
  return effects;
}
