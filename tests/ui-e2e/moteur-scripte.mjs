// An engine that only says what it is told: a WebSocket server on the page's engine port that
// sends every client the messages of the current script, at once and whenever they change.
// It ignores what the page sends. Used as a module by the browser runs, or on its own:
//   node moteur-scripte.mjs <script.json> [scene]
// serves the scene (by default the first) of a script file until it gets SIGTERM, or until its
// standard input closes when that is a pipe, and prints "pret" once it listens. Each line on
// that pipe names a scene of the file to play next; a name the file lacks is said on stderr.
import { createHash } from "node:crypto";
import { fstatSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const PORT_MOTEUR = 8766;
const GUID_WEBSOCKET = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// A scene is a few messages; the largest, lists and texts past the page's bounds, some MiB.
const TRAME_MAX = 64 * 1024 * 1024;

function trameTexte(texte) {
  const charge = Buffer.from(texte, "utf8");
  if (charge.length > TRAME_MAX) throw new Error(`a scripted message of ${charge.length} bytes is over ${TRAME_MAX}`);
  // FIN and a text opcode, then the length: in the byte itself below 126, else in 16 bits below
  // 65536, else in 64.
  const n = charge.length;
  let entete;
  if (n < 126) entete = Buffer.from([0x81, n]);
  else if (n <= 0xffff) entete = Buffer.from([0x81, 126, n >> 8, n & 0xff]);
  else {
    entete = Buffer.alloc(10);
    entete.set([0x81, 127]);
    entete.writeBigUInt64BE(BigInt(n), 2);
  }
  return Buffer.concat([entete, charge]);
}

/** Starts the server; resolves to {jouer(messages), fermer()}. */
export function lancerMoteurScripte({ port = PORT_MOTEUR } = {}) {
  const clients = new Set();
  let trames = [];
  const serveur = createServer((_requete, reponse) => reponse.writeHead(426).end());
  serveur.on("upgrade", (requete, socket) => {
    const cle = requete.headers["sec-websocket-key"];
    if (!cle) {
      socket.destroy();
      return;
    }
    const accepte = createHash("sha1").update(cle + GUID_WEBSOCKET).digest("base64");
    socket.write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
        `Sec-WebSocket-Accept: ${accepte}\r\n\r\n`,
    );
    clients.add(socket);
    socket.on("close", () => clients.delete(socket));
    socket.on("error", () => socket.destroy());
    // The page's commands are read and dropped; its close frame (opcode 8) ends the socket.
    socket.on("data", (octets) => {
      if ((octets[0] & 0x0f) === 8) socket.destroy();
    });
    for (const trame of trames) socket.write(trame);
  });
  return new Promise((resolve, reject) => {
    serveur.once("error", reject);
    serveur.listen(port, "127.0.0.1", () => {
      resolve({
        /** Makes these messages the script: sent now to every client, and to each new one. */
        jouer(messages) {
          trames = messages.map((m) => trameTexte(JSON.stringify(m)));
          for (const socket of clients) for (const trame of trames) socket.write(trame);
        },
        fermer() {
          for (const socket of clients) socket.destroy();
          return new Promise((fin) => serveur.close(fin));
        },
      });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [fichier, scene] = process.argv.slice(2);
  if (!fichier) {
    console.error("usage: node moteur-scripte.mjs <script.json> [scene]");
    process.exit(2);
  }
  const scenes = JSON.parse(readFileSync(fichier, "utf8"));
  const nom = scene ?? Object.keys(scenes)[0];
  if (!scenes[nom]) {
    console.error(`${fichier} has no scene "${nom}"`);
    process.exit(2);
  }
  const moteur = await lancerMoteurScripte();
  moteur.jouer(scenes[nom]);
  console.log("pret");
  const arreter = async () => {
    await moteur.fermer();
    process.exit(0);
  };
  process.on("SIGTERM", arreter);
  // Held by whoever started it, the pipe closes with that process however it ends.
  if (fstatSync(0).isFIFO()) {
    process.stdin.on("end", arreter);
    createInterface({ input: process.stdin }).on("line", (ligne) => {
      if (Object.hasOwn(scenes, ligne)) moteur.jouer(scenes[ligne]);
      else console.error(`${fichier} has no scene "${ligne}"`);
    });
  }
}
