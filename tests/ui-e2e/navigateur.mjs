// What every browser run starts with: its arguments, and Debian's Chromium in a window the
// size of the host's, on a profile of its own that goes with it.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";

const ARGS_CHROMIUM = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * The run's arguments by name, as absolute paths; exits with a usage line when one is missing
 * and with a hint when the dist folder holds no built page.
 */
export function lireArguments(script, noms) {
  const valeurs = process.argv.slice(2).map((a) => a && resolve(a));
  if (noms.some((_, i) => !valeurs[i])) {
    console.error(`usage: node ${basename(script)} ${noms.map((n) => `<${n}>`).join(" ")}`);
    process.exit(2);
  }
  const args = Object.fromEntries(noms.map((n, i) => [n, valeurs[i]]));
  if (!existsSync(join(args.dist, "index.html"))) {
    console.error(`${args.dist} holds no built page: run "npm run build" in ui/ first`);
    process.exit(2);
  }
  return args;
}

/** Chromium with a 460 x 640 view in the light scheme; resolves to {contexte, page, fermer}. */
export async function lancerChromium(ui, { deviceScaleFactor = 1 } = {}) {
  const { chromium } = createRequire(join(ui, "package.json"))("playwright-core");
  const profil = mkdtempSync(join(tmpdir(), "vd-chromium-"));
  const contexte = await chromium.launchPersistentContext(profil, {
    executablePath: "/usr/bin/chromium",
    args: ARGS_CHROMIUM,
    viewport: { width: 460, height: 640 },
    deviceScaleFactor,
    colorScheme: "light",
  });
  return {
    contexte,
    page: contexte.pages()[0] ?? (await contexte.newPage()),
    async fermer() {
      await contexte.close();
      rmSync(profil, { recursive: true, force: true });
    },
  };
}
