// The page's module in node: kivtool's commands run in it give the bytes
// and the words the native kivtool gives, on the sample database, a faulty
// image, a lookup of a present and an absent key, and JSON build refuses.
//
//   node module_test.mjs KIVEU-WEB.js NATIVE-KIVTOOL PRODUCTS.json WORK_DIR
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import {createRequire} from "node:module";
import path from "node:path";

const [modulePath, nativeKivtool, productsJson, work] = process.argv.slice(2).map((given) => path.resolve(given));
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});
const createKiveuWeb = createRequire(import.meta.url)(modulePath);
const kivtool = await createKiveuWeb();
kivtool.FS.mkdir("/files");
kivtool.FS.chdir("/files");

function run(args, input) {
  let inputPath = "";
  if (input) {
    kivtool.FS.writeFile("/input", input);
    inputPath = "/input";
  }
  const pointer = kivtool.ccall("kiveu_web_run", "number", ["string", "string"], [JSON.stringify(args), inputPath]);
  const result = JSON.parse(kivtool.UTF8ToString(pointer));
  kivtool._free(pointer);
  return result;
}
// The native kivtool, run in `work`: {status, out, err}.
function native(args, input) {
  try {
    const options = {cwd: work, input, encoding: "utf8", stdio: ["pipe", "pipe", "pipe"]};
    return {status: 0, out: execFileSync(nativeKivtool, args, options), err: ""};
  } catch (failed) {
    return {status: failed.status, out: failed.stdout, err: failed.stderr};
  }
}
const checks = [];
function same(what, args, input) {
  const inModule = run(args, input);
  const onLinux = native(args, input);
  assert.deepEqual(inModule, onLinux, what);
  checks.push(what);
  return inModule;
}

// The sample database, built in the module and natively: the same bytes.
kivtool.FS.writeFile("/files/products.json", fs.readFileSync(productsJson));
fs.copyFileSync(productsJson, path.join(work, "products.json"));
assert.equal(run(["build", "products.json", "-o", "products.sif"]).status, 0);
native(["build", "products.json", "-o", "products.sif"]);
const image = kivtool.FS.readFile("/files/products.sif");
assert.deepEqual(Buffer.from(image), fs.readFileSync(path.join(work, "products.sif")), "build gives the same bytes");
checks.push("build");

same("dump --json", ["dump", "--json", "products.sif"]);
same("dump (the table)", ["dump", "products.sif"]);
same("check --json", ["check", "--json", "products.sif"]);
const found = same("lookup of a present key in memory", ["lookup", "--json", "-", "2001"], image);
assert.equal(JSON.parse(found.out).productIdentifier, 411);
const absent = same("lookup of an absent key in memory", ["lookup", "-", "42"], image);
assert.equal(absent.status, 1);
assert.match(absent.err, /KIV_ERR_NOT_FOUND \(16\)/);

// A faulty image: the fault, its offset and entry, as check says them.
const cut = image.slice(0, 300);
kivtool.FS.writeFile("/files/cut.sif", cut);
fs.writeFileSync(path.join(work, "cut.sif"), cut);
const verdict = JSON.parse(same("check --json of a cut image", ["check", "--json", "cut.sif"]).out);
assert.equal(verdict.fault.offset, 220);
assert.equal(verdict.fault.entry, 2);
same("dump of a cut image", ["dump", "--json", "cut.sif"]);

// JSON that build refuses, in build's words.
for (const [name, text] of [["comma.json", '[{"key": 1, "seatNumber": 5,}]'],
                            ["range.json", '[{"key": 1, "seatNumber": 3000000000}]'],
                            ["empty.json", ""]]) {
  kivtool.FS.writeFile("/files/" + name, text);
  fs.writeFileSync(path.join(work, name), text);
  const refused = same("build refuses " + name, ["build", name, "-o", "x.sif"]);
  assert.equal(refused.status, 1, name);
}
console.log("module: " + checks.length + " comparisons with the native kivtool agree");
