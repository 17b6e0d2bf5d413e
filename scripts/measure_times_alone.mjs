#!/usr/bin/env node
// Measures how long each test takes alone and writes it, with the date, the load and the cores it
// was measured at, into tests/times_alone.txt, from which configuring sets every test's limit
// (cmake/TimeAlone.cmake). The tests run one after the other (ctest -j1) in the built tree.
//
//   node scripts/measure_times_alone.mjs [<ctest selection>...]    e.g. -R '^host\.e2e\.'
//
// BUILD_DIR names the built tree (build/ by default). Only the lines of the tests that passed
// are written; the others keep theirs. Each GoogleTest executable has one line, "<target>/*",
// holding the most any of its cases took: with a selection that runs only some of its cases,
// that line can grow but not shrink. The load beside a figure is the one-minute load average as
// the case ended; a figure taken on a busy machine is larger than the case's own time, and the
// limit with it: measure on a quiet machine to record the times the limits are meant to follow.
import { spawn, spawnSync } from "node:child_process";
import { readFileSync, writeFileSync, renameSync } from "node:fs";
import { availableParallelism } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const build = resolve(process.env.BUILD_DIR || join(root, "build"));
const timesFile = join(root, "tests", "times_alone.txt");
const selection = process.argv.slice(2);
const cores = availableParallelism();
const today = new Date().toISOString().slice(0, 10);
// Each limit is ten times a whole number of seconds alone, 60 at most (cmake/TimeAlone.cmake).
const limitOf = (seconds) => 10 * Math.min(60, Math.max(1, Math.ceil(seconds)));

function fail(message) {
  console.error(`measure_times_alone: ${message}`);
  process.exit(2);
}

// Every test of the tree, by name: the GoogleTest executable it was discovered from, if any.
function suitesByTest() {
  const listed = spawnSync("ctest", ["--test-dir", build, "--show-only=json-v1"], {
    encoding: "utf8",
    maxBuffer: 64 << 20,
  });
  if (listed.status !== 0) fail(`ctest could not list the tests of ${build}: ${listed.stderr}`);
  const suites = new Map();
  for (const test of JSON.parse(listed.stdout).tests) {
    const command = test.command ?? [];
    const discovered = command.some((argument) => argument.startsWith("--gtest_filter="));
    suites.set(test.name, discovered ? `${basename(command[0])}/*` : null);
  }
  return suites;
}

// The lines of the file: its comments as they are, and each entry by name.
function readTimes() {
  const comments = [];
  const entries = new Map();
  for (const line of readFileSync(timesFile, "utf8").split("\n")) {
    if (/^\s*(#|$)/.test(line)) {
      if (entries.size === 0) comments.push(line);
      continue;
    }
    const [name, seconds, date, load, machineCores] = line.trim().split(/\s+/);
    entries.set(name, { seconds: Number(seconds), date, load, cores: machineCores });
  }
  while (comments.length && comments.at(-1) === "") comments.pop();
  return { comments, entries };
}

function writeTimes({ comments, entries }) {
  const names = [...entries.keys()].sort();
  const width = Math.max(...names.map((name) => name.length));
  const lines = names.map((name) => {
    const { seconds, date, load, cores: machineCores } = entries.get(name);
    return `${name.padEnd(width)}  ${seconds.toFixed(2).padStart(6)}  ${date}  ${load.padStart(5)}  ${machineCores}`;
  });
  const temporary = `${timesFile}.new`;
  writeFileSync(temporary, [...comments, "", ...lines, ""].join("\n"));
  renameSync(temporary, timesFile);
}

// Runs the tests one at a time; each test's outcome, time and the load as it ended.
async function runAlone() {
  const results = [];
  const ctest = spawn("ctest", ["--test-dir", build, "-j1", "--output-on-failure", ...selection], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  // "  3/618 Test   #3: <name> .....   Passed    0.02 sec"; a discovered case's name may hold blanks.
  const ended = /^\s*\d+\/\d+ Test\s+#\d+: (.+?) \.*\s*(?:\*\*\*)?(\w[\w ]*?)\s+([\d.]+) sec/;
  for await (const line of createInterface({ input: ctest.stdout })) {
    console.log(line);
    const match = ended.exec(line);
    if (!match) continue;
    const load = readFileSync("/proc/loadavg", "utf8").split(" ")[0];
    results.push({ name: match[1], outcome: match[2], seconds: Number(match[3]), load });
  }
  await new Promise((done) => ctest.on("close", done));
  return results;
}

const suites = suitesByTest();
const results = await runAlone();
if (results.length === 0) fail("no test ran");
const times = readTimes();

// The most each suite's cases took this run, and whether all of its cases ran.
const suiteRuns = new Map();
const notMeasured = [];
for (const result of results) {
  if (result.outcome !== "Passed") {
    notMeasured.push(result);
    continue;
  }
  const suite = suites.get(result.name);
  if (!suite) {
    times.entries.set(result.name, { seconds: result.seconds, date: today, load: result.load, cores: `${cores}` });
    continue;
  }
  const run = suiteRuns.get(suite) ?? { seconds: -1, cases: 0 };
  run.cases += 1;
  if (result.seconds > run.seconds) Object.assign(run, { seconds: result.seconds, load: result.load });
  suiteRuns.set(suite, run);
}
for (const [suite, run] of suiteRuns) {
  const cases = [...suites.values()].filter((owner) => owner === suite).length;
  const before = times.entries.get(suite);
  if (run.cases < cases && before && before.seconds > run.seconds) continue;
  times.entries.set(suite, { seconds: run.seconds, date: today, load: run.load, cores: `${cores}` });
}
writeTimes(times);

const measured = results.length - notMeasured.length;
const total = results.reduce((sum, result) => sum + result.seconds, 0);
const loads = results.map((result) => Number(result.load));
console.log(`\n${measured} of ${results.length} tests measured alone, ${total.toFixed(1)} s in all, ` +
  `on ${cores} cores at load ${Math.min(...loads)} to ${Math.max(...loads)}; written to ${timesFile}`);
const longest = [...times.entries].sort((a, b) => b[1].seconds - a[1].seconds).slice(0, 5);
console.log(`longest: ${longest.map(([name, { seconds }]) => `${name} ${seconds} s (limit ${limitOf(seconds)} s)`).join(", ")}`);
for (const [name, { seconds }] of times.entries)
  if (seconds > 60) console.log(`${name} takes ${seconds} s alone, more than 60 s: split it`);
const known = new Set([...suites.keys(), ...suites.values()]);
const absent = [...times.entries.keys()].filter((name) => !known.has(name));
if (absent.length) console.log(`lines for no test of this tree (kept, remove them by hand if gone): ${absent.join(" ")}`);
if (notMeasured.length) {
  console.log("not measured, their lines kept as they were:");
  for (const { name, outcome, seconds } of notMeasured) {
    const advice = outcome === "Timeout" ? ": raise its line by hand, reconfigure and measure again" : "";
    console.log(`  ${name}: ${outcome} after ${seconds} s${advice}`);
  }
  process.exit(1);
}
