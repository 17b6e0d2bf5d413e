// The step runner's verdict, as a run's exit code: node --test etapes.test.mjs
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const ETAPES = fileURLToPath(new URL("./etapes.mjs", import.meta.url));

/** A run of the given steps (true passes, false fails): its exit code and its last line. */
function courir(pas) {
  const script = `
    const { etapes } = await import(${JSON.stringify(ETAPES)});
    const { etape, conclure } = etapes();
    for (const [i, bon] of ${JSON.stringify(pas)}.entries())
      await etape("step " + i, async () => { if (!bon) throw new Error("no"); });
    conclure();`;
  const fin = spawnSync(process.execPath, ["--input-type=module", "-e", script], { encoding: "utf8" });
  return [fin.status, fin.stdout.trim().split("\n").at(-1)];
}

test("a run succeeds only when a step ran and none failed", () => {
  const vus = [[], [true], [true, false], [false]].map(courir);
  assert.deepEqual(vus, [
    [1, "0 passed, 0 failed: no step ran"],
    [0, "1 passed, 0 failed"],
    [1, "1 passed, 1 failed"],
    [1, "0 passed, 1 failed"],
  ]);
});
