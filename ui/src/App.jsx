import jour from "./assets/jour.png";
import nuitAllume from "./assets/nuit_allume.png";
import nuitEteint from "./assets/nuit_eteint.png";
import wordmark from "./assets/wordmark.png";

// Stand-in for the main view until it lands: it already refers to every picture the
// page serves, so the built page carries its full set of files for the host to embed.
const IMAGES = [wordmark, jour, nuitEteint, nuitAllume];

export function App() {
  return (
    <div className="app">
      {IMAGES.map((src) => (
        <img key={src} src={src} alt="" hidden />
      ))}
    </div>
  );
}
