// The entry document, the paths that fall back to it, the bundle, the style sheet, and the
// images and fonts these name, each with the content type its answer was given and WRONG
// after it where that is not the type its name calls for.
export default async function typesDeContenu() {
  const expected = (p) => /\.js$/.test(p) ? 'text/javascript' : /\.css$/.test(p) ? 'text/css'
    : /\.png$/.test(p) ? 'image/png' : /\.woff2?$/.test(p) ? 'application/font-woff' : 'text/html';
  const bundle = document.querySelector('script[src]').getAttribute('src');
  const sheet = document.querySelector('link[rel=stylesheet]').getAttribute('href');
  const named = async (file, pattern) => (await (await fetch(file)).text()).match(pattern) || [];
  const paths = ['/', '/index.html', '/assets/', '/nulle-part', bundle, sheet,
    ...(await named(bundle, /\/assets\/[\w-]+\.png/g)).slice(0, 2),
    ...(await named(sheet, /\/assets\/[\w-]+\.woff2/)), ...(await named(sheet, /\/assets\/[\w-]+\.woff\b/))];
  const seen = [];
  for (const p of paths) {
    const type = (await fetch(p)).headers.get('content-type');
    seen.push(p + ' ' + type + (type === expected(p) ? '' : ' WRONG'));
  }
  return seen;
}
