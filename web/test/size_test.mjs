// The page and its worker as served: at most LIMIT bytes in all (the module
// inside), with the size gzipped for the record.
//
//   node size_test.mjs SITE_DIR LIMIT
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

const [site, limit] = [process.argv[2], Number(process.argv[3])];
let served = 0;
let gzipped = 0;
for (const name of fs.readdirSync(site)) {
  const bytes = fs.readFileSync(path.join(site, name));
  served += bytes.length;
  gzipped += zlib.gzipSync(bytes, {level: 9}).length;
}
assert.ok(served <= limit, "the page takes " + served + " bytes, more than " + limit);
console.log("size: the page and its worker take " + served + " bytes as served (" + gzipped + " gzipped), at most " +
            limit);
