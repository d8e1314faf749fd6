// The failure codes the pages compare (src/lib/host.js) are the ones the host sends: the names
// in the native error_code_name (util/result.h), so that a page never waits for a code that no
// longer comes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

test('every failure code a page knows is one the host sends', () => {
  const native = readFileSync(path.join(ROOT, 'native/src/util/result.h'), 'utf8');
  const body = /error_code_name\(ErrorCode code\)\s*\{([\s\S]*?)\n\}/.exec(native);
  assert.ok(body, 'error_code_name in util/result.h');
  const sent = new Set([...body[1].matchAll(/return "([a-z_]+)";/g)].map((m) => m[1]));
  const page = readFileSync(path.join(ROOT, 'src/lib/host.js'), 'utf8');
  const failures = /export const Failure = Object\.freeze\(\{([\s\S]*?)\}\);/.exec(page);
  assert.ok(failures, 'Failure in src/lib/host.js');
  const known = [...failures[1].matchAll(/:\s*'([a-z_]+)'/g)].map((m) => m[1]);
  assert.ok(known.length > 0);
  for (const code of known) assert.ok(sent.has(code), `the host never sends "${code}"`);
});
