// Starts and stops the stand-in engine on the port the page connects to.
import { spawn } from "node:child_process";
import { createConnection, createServer } from "node:net";

export const PORT_MOTEUR = 8766;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** Fails with a clear message when something else already listens on the engine's port. */
export async function verifierPortLibre() {
  await new Promise((resolve, reject) => {
    const essai = createServer();
    essai.once("error", () =>
      reject(new Error(`port ${PORT_MOTEUR} is in use: stop whatever listens there (another engine?) and run again`)),
    );
    essai.listen(PORT_MOTEUR, "127.0.0.1", () => essai.close(resolve));
  });
}

const accepte = () =>
  new Promise((resolve) => {
    const socket = createConnection({ port: PORT_MOTEUR, host: "127.0.0.1" });
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });

/**
 * Launches the engine as the host does ("--managed": it ends when its standard input
 * closes, so it cannot outlive this run) with the simulated delays given in ms.
 */
export async function lancerMoteur(executable, { simulateur, panneau, actions }) {
  const processus = spawn(executable, ["--managed"], {
    env: {
      ...process.env,
      VD_MOTEUR_PORT: String(PORT_MOTEUR),
      VD_MOTEUR_DELAI_SIM_MS: String(simulateur),
      VD_MOTEUR_DELAI_PANNEAU_MS: String(panneau),
      VD_MOTEUR_PERIODE_PANNEAU_MS: String(actions),
    },
    stdio: ["pipe", "ignore", "pipe"],
  });
  let erreurs = "";
  processus.stderr.on("data", (morceau) => (erreurs += morceau));
  const fin = new Promise((resolve) => processus.once("exit", (code, signal) => resolve({ code, signal })));
  for (let essai = 0; essai < 100; essai++) {
    if (processus.exitCode !== null) throw new Error(`engine ended at start: ${erreurs.trim()}`);
    if (await accepte()) break;
    await pause(50);
  }
  return {
    /** SIGUSR1 pulls the simulated panel out, SIGUSR2 plugs it in again. */
    signaler(signal) {
      processus.kill(signal);
    },
    /** Ends it without warning, as a crash would. */
    async tuer() {
      processus.kill("SIGKILL");
      await fin;
    },
    /** Asks it to end, as the host does at exit, then forces it. */
    async arreter() {
      if (processus.exitCode !== null || processus.signalCode !== null) return;
      processus.stdin.end("shutdown\n");
      const arret = await Promise.race([fin, pause(2000).then(() => null)]);
      if (!arret) {
        processus.kill("SIGKILL");
        await fin;
      }
    },
  };
}
