// How configuring turns the times in tests/times_alone.txt into limits, and how it stops on a test
// left without one: small projects configured with cmake/TimeAlone.cmake, each with its own file.
//   node --test rules.test.mjs
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";

const MODULES = fileURLToPath(new URL("../../cmake", import.meta.url));
const work = mkdtempSync(join(tmpdir(), "time-alone-"));
after(() => rmSync(work, { recursive: true, force: true }));

// A discovered suite's stand-in: it lists two cases the way a GoogleTest executable does.
const SUITE_SOURCE = `#include <stdio.h>
int main(void) { puts("Suite."); puts("  a"); puts("  b"); return 0; }
`;

let projects = 0;
/**
 * Configures a project whose times file holds `times` and whose CMakeLists.txt ends with `body`;
 * with `build`, builds it too. Its status, its output, and each test's limit by name.
 */
function configure(times, body, { languages = "NONE", build = false } = {}) {
  const source = join(work, `p${++projects}`);
  const binary = join(source, "build");
  mkdirSync(join(source, "tests"), { recursive: true });
  writeFileSync(join(source, "tests", "times_alone.txt"), times);
  writeFileSync(join(source, "suite.c"), SUITE_SOURCE);
  writeFileSync(
    join(source, "CMakeLists.txt"),
    `cmake_minimum_required(VERSION 3.25)
project(p LANGUAGES ${languages})
list(APPEND CMAKE_MODULE_PATH ${MODULES})
include(TimeAlone)
enable_testing()
${body}
`,
  );
  const run = (command, args) => spawnSync(command, args, { encoding: "utf8" });
  let step = run("cmake", ["-S", source, "-B", binary, "-G", "Ninja"]);
  const output = step.stdout + step.stderr;
  if (step.status === 0 && build) {
    step = run("cmake", ["--build", binary]);
    assert.equal(step.status, 0, step.stdout + step.stderr);
  }
  const limits = {};
  if (step.status === 0) {
    const listed = JSON.parse(run("ctest", ["--test-dir", binary, "--show-only=json-v1"]).stdout);
    for (const { name, properties = [] } of listed.tests)
      limits[name] = Object.fromEntries(properties.map((p) => [p.name, p.value]));
  }
  return { status: step.status, output: output.replace(/\s+/g, " "), limits };
}

const line = (name, seconds) => `${name} ${seconds} 2026-01-01 0.5 8\n`;
const added = (...names) => names.map((name) => `add_test(NAME ${name} COMMAND true)\n`).join("");

test("a limit is ten times the whole seconds alone, at least ten and at most six hundred", () => {
  const times = [["a", "4.2"], ["b", "0.03"], ["c", "12"], ["d", "12.00"], ["e", "60.01"]];
  const { status, output, limits } = configure(
    "# comment\n\n" + times.map(([name, seconds]) => line(name, seconds)).join(""),
    added("a", "b", "c", "d", "e") + "vd_time_alone(a b c d e)",
  );
  assert.equal(status, 0, output);
  assert.deepEqual(
    Object.fromEntries(Object.entries(limits).map(([name, { TIMEOUT }]) => [name, TIMEOUT])),
    { a: 50, b: 10, c: 120, d: 120, e: 600 },
  );
  assert.match(output, /e takes 60\.01 s alone, more than 60 s: split it/);
  assert.doesNotMatch(output, /\b[abcd] takes/);
  assert.doesNotMatch(output, /that no test here reads/);
});

test("a line that no test reads is named", () => {
  const { status, output } = configure(line("a", 1) + line("gone", 1), added("a") + "vd_time_alone(a)");
  assert.equal(status, 0, output);
  assert.match(output, /lines of .*times_alone\.txt that no test here reads: gone\b/);
});

test("every case of a discovered suite gets the suite's limit beside its own properties", () => {
  const { status, output, limits } = configure(
    line("suite/*", "6.5"),
    `include(GoogleTest)
add_executable(suite suite.c)
vd_discover_tests(suite TEST_PREFIX "s." PROPERTIES LABELS e2e)`,
    { languages: "C", build: true },
  );
  assert.equal(status, 0, output);
  assert.deepEqual(Object.keys(limits).sort(), ["s.Suite.a", "s.Suite.b"]);
  for (const properties of Object.values(limits)) {
    assert.equal(properties.TIMEOUT, 70);
    assert.deepEqual(properties.LABELS, ["e2e"]);
  }
});

test("configuring stops on a test that would run without a limit, naming it", () => {
  const cases = [
    ["a test with no line", line("a", 1), added("a", "b") + "vd_time_alone(a b)", /b has no time alone in .*times_alone\.txt/],
    ["a test given no limit", line("a", 1) + line("b", 1), added("a", "b") + "vd_time_alone(a)", /tests with no limit: .* b\b/],
    [
      "a suite discovered with no limit",
      line("suite/*", 1),
      "include(GoogleTest)\nadd_executable(suite suite.c)\ngtest_discover_tests(suite)",
      /tests with no limit: .*suite\[1\]_include\.cmake/,
    ],
    ["a suite with no line", "", "include(GoogleTest)\nadd_executable(suite suite.c)\nvd_discover_tests(suite)", /suite\/\* has no time alone/],
    [
      "a limit stated among a suite's properties",
      line("suite/*", 1),
      "include(GoogleTest)\nadd_executable(suite suite.c)\nvd_discover_tests(suite PROPERTIES TIMEOUT 5)",
      /its limit comes from its line in .*times_alone\.txt/,
    ],
    ["a time stated where the test is added", line("a", 1), added("a") + "vd_time_alone(30 a)", /times alone are no longer stated here/],
    ["a line without its date, load and cores", "a 1\n", added("a") + "vd_time_alone(a)", /times_alone\.txt:1: not "<name> <seconds> <date> <load> <cores>"/],
    ["a name given twice", line("a", 1) + line("a", 2), added("a") + "vd_time_alone(a)", /times_alone\.txt:2: a is given twice/],
  ];
  for (const [what, times, body, said] of cases) {
    // Configuring stops before anything is generated, so a suite needs no compiler here.
    const { status, output } = configure(times, body);
    assert.notEqual(status, 0, `${what}: configured`);
    assert.match(output, said, what);
  }
});
