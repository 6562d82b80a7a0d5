// The page's module in node: kivtool's commands run in it give the bytes
// and the words the native kivtool gives, on the sample database, a faulty
// image, a lookup of a present and an absent key, JSON build refuses, and an
// output of many megabytes handed back whole.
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
// The module's code given as the page's worker gives it, not fetched.
const kivtool = await createKiveuWeb({wasmBinary: fs.readFileSync(modulePath.replace(/\.js$/, ".wasm"))});
kivtool.FS.mkdir("/files");
kivtool.FS.chdir("/files");

// kivtool in the module: its status and what it wrote, read from the
// module's memory where it lies.
const decoder = new TextDecoder();
function run(args, input) {
  let inputPath = "";
  if (input) {
    kivtool.FS.writeFile("/input", input);
    inputPath = "/input";
  }
  const bytes = new TextEncoder().encode(args.map((arg) => arg + "\0").join(""));
  const at = kivtool._malloc(bytes.length);
  kivtool.HEAPU8.set(bytes, at);
  const status = kivtool.ccall("kiveu_web_run", "number", ["number", "number", "string"], [at, args.length, inputPath]);
  kivtool._free(at);
  const text = (data, size) => decoder.decode(kivtool.HEAPU8.subarray(data, data + size));
  const result = {status: status, out: text(kivtool._kiveu_web_output(), kivtool._kiveu_web_output_size()),
                  err: text(kivtool._kiveu_web_errors(), kivtool._kiveu_web_errors_size())};
  kivtool._kiveu_web_release();
  return result;
}
// The native kivtool, run in `work`: {status, out, err}.
function native(args, input) {
  try {
    const options = {cwd: work, input, encoding: "utf8", stdio: ["pipe", "pipe", "pipe"], maxBuffer: 1 << 30};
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
// An output far larger than any block the module keeps at first: dump of
// 20,000 entries, byte for byte the native dump's.
const many = "[" + Array.from({length: 20000}, (_, i) => '{"key": ' + i + ', "seatNumber": ' + (i * 7) + "}").join(",") +
    "]";
kivtool.FS.writeFile("/files/many.json", many);
fs.writeFileSync(path.join(work, "many.json"), many);
run(["build", "many.json", "-o", "many.sif"]);
native(["build", "many.json", "-o", "many.sif"]);
const manyJson = same("dump --json of 20,000 entries", ["dump", "--json", "many.sif"]);
assert.ok(manyJson.out.length > 10000000, "the output is many megabytes");
console.log("module: " + checks.length + " comparisons with the native kivtool agree");
