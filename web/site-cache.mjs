// Writes the site's service worker, SITE/sw.js, from its template: the list
// of every file in SITE (but sw.js) and a version hashed from their names
// and contents. A page or program added to the site is so cached without
// further ado, and any change to a file gives a new version. The file is
// only rewritten when it changes.
//
//   node site-cache.mjs SITE TEMPLATE
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [site, template] = process.argv.slice(2);
const out = path.join(site, 'sw.js');
const files = fs.readdirSync(site, {recursive: true})
                  .map((name) => name.split(path.sep).join('/'))
                  .filter((name) => name !== 'sw.js' && fs.statSync(path.join(site, name)).isFile())
                  .sort();
const hash = crypto.createHash('sha256');
for (const name of files) {
  hash.update(name + '\0');
  hash.update(fs.readFileSync(path.join(site, name)));
}
const text = fs.readFileSync(template, 'utf8')
                 .replace('@VERSION@', hash.digest('hex').slice(0, 16))
                 .replace('@FILES@', JSON.stringify(files));
if (!fs.existsSync(out) || fs.readFileSync(out, 'utf8') !== text) {
  fs.writeFileSync(out + '.tmp', text);
  fs.renameSync(out + '.tmp', out);
}
