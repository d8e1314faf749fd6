// The pages' modules as the browser links them: no module reaches itself through its imports.
// In a circle one module runs before the other has defined what it exports, and a name it
// reads at its top level is then not there yet; the page fails at load or, worse, only on
// the path that reads it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { SRC } from './harness.mjs';

function modules(dir = SRC) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...modules(full));
    else if (entry.name.endsWith('.js')) out.push(full);
  }
  return out;
}

// The relative modules a file imports or re-exports (the pages use no other kind).
function importsOf(file) {
  const text = readFileSync(file, 'utf8');
  const found = new Set();
  for (const m of text.matchAll(/^\s*(?:import|export)\b[^'";]*?(?:\bfrom\s*)?['"](\.{1,2}\/[^'"]+)['"]/gm)) {
    found.add(path.resolve(path.dirname(file), m[1]));
  }
  return [...found];
}

/** A circle through the import graph `graph` (Map file -> files), or null. */
function findCircle(graph) {
  const state = new Map();  // file -> 'open' while on the path, 'done' after
  const trail = [];
  const visit = (file) => {
    state.set(file, 'open');
    trail.push(file);
    for (const next of graph.get(file) || []) {
      if (state.get(next) === 'open') return trail.slice(trail.indexOf(next)).concat(next);
      if (!state.has(next)) {
        const circle = visit(next);
        if (circle) return circle;
      }
    }
    trail.pop();
    state.set(file, 'done');
    return null;
  };
  for (const file of graph.keys()) {
    if (state.has(file)) continue;
    const circle = visit(file);
    if (circle) return circle;
  }
  return null;
}

test('the circle finder sees a circle of two and one of three, and none in a chain', () => {
  const graph = (edges) => new Map(Object.entries(edges));
  assert.deepEqual(findCircle(graph({ a: ['b'], b: ['a'] })), ['a', 'b', 'a']);
  assert.deepEqual(findCircle(graph({ x: ['a'], a: ['b'], b: ['c'], c: ['a'] })), ['a', 'b', 'c', 'a']);
  assert.equal(findCircle(graph({ a: ['b', 'c'], b: ['c'], c: [] })), null);
});

test('no page module imports itself through others', () => {
  const files = modules();
  const graph = new Map(files.map((f) => [f, importsOf(f)]));
  // The reader must see the imports at all: the overlay's script imports its modules.
  assert.ok(graph.get(path.join(SRC, 'pet/main.js')).includes(path.join(SRC, 'pet/epoch.js')));
  const circle = findCircle(graph);
  assert.equal(circle && circle.map((f) => path.relative(SRC, f)).join(' -> '), null);
});
