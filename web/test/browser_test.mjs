// The page in Debian's headless Chromium, driven by puppeteer-core, served
// by a static server of the test's own: the sample database's every row
// against the native kivtool's dump --json, a lookup of a present and an
// absent key, a faulty image's fault and offset as check --json gives
// them, JSON that build refuses in build's words, a name holding markup
// shown as text, and no request but the page's own files and its ?file=.
// A screenshot of each view is kept in WORK_DIR/screenshots.
//
//   node browser_test.mjs PAGE_DIR NATIVE-KIVTOOL PRODUCTS.json NODE_MODULES WORK_DIR [CHROMIUM]
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import {createRequire} from "node:module";
import path from "node:path";
import {pathToFileURL} from "node:url";

const [pageDir, nativeKivtool, productsJson, nodeModules, work] = process.argv.slice(2, 7).map((p) => path.resolve(p));
const chromium = process.argv[7] || "/usr/bin/chromium";
// Imported by its resolved path, as whatever kind of module it is, so that
// the node of Debian 12 (18) and later ones load it alike.
const puppeteerPath = createRequire(path.join(nodeModules, "package.json")).resolve("puppeteer-core");
const puppeteer = (await import(pathToFileURL(puppeteerPath).href)).default;

fs.rmSync(work, {recursive: true, force: true});
const fixtures = path.join(work, "fixtures");
const screenshots = path.join(work, "screenshots");
fs.mkdirSync(fixtures, {recursive: true});
fs.mkdirSync(screenshots, {recursive: true});
const native = (args) => execFileSync(nativeKivtool, args, {cwd: fixtures, encoding: "utf8", stdio: ["pipe", "pipe", "pipe"]});
// What kivtool prints on standard output, whatever its exit status.
const nativeOutput = (args) => {
  try {
    return native(args);
  } catch (failed) {
    return failed.stdout;
  }
};
const nativeFailing = (args) => {
  try {
    native(args);
  } catch (failed) {
    return failed.stderr;
  }
  throw new Error("kivtool " + args.join(" ") + " succeeded");
};
fs.copyFileSync(productsJson, path.join(fixtures, "products.json"));
native(["build", "products.json", "-o", "products.sif"]);
fs.writeFileSync(path.join(fixtures, "cut.sif"), fs.readFileSync(path.join(fixtures, "products.sif")).subarray(0, 300));
fs.writeFileSync(path.join(fixtures, "comma.json"), '[{"key": 1, "seatNumber": 5,}]');
// A bitmap past what a JavaScript number holds exactly.
fs.writeFileSync(path.join(fixtures, "wide.json"), '[{"key": 9, "productPlatformsBitmap": "0x8000000000000001"}]');
native(["build", "wide.json", "-o", "wide.sif"]);
fs.writeFileSync(path.join(fixtures, "repeated.json"), '[{"key": 5}, {"key": 5}, {"key": 6}]');
native(["build", "repeated.json", "-o", "repeated.sif"]);

// The page's files and the fixtures, nothing else; every request is noted.
const requests = [];
const types = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml"};
const server = http.createServer((request, response) => {
  requests.push(request.url);
  const url = new URL(request.url, "http://localhost");
  const [root, name] = url.pathname.startsWith("/fixtures/") ? [fixtures, url.pathname.slice(10)] :
                       [pageDir, url.pathname.slice(1) || "index.html"];
  const file = path.join(root, path.basename(name));
  if (!fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream"});
  response.end(fs.readFileSync(file));
});
await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
const origin = "http://127.0.0.1:" + server.address().port;

// Chromium refuses to start its sandbox as root: only then is it turned off.
const asRoot = process.getuid?.() === 0;
const browser = await puppeteer.launch({executablePath: chromium, headless: true,
                                        args: [...(asRoot ? ["--no-sandbox"] : []), "--disable-gpu", "--no-first-run"]});
const problems = [];
let passed = 0;
try {
  const page = await browser.newPage();
  await page.setViewport({width: 1400, height: 1000});
  page.on("console", (message) => {
    if (message.type() === "error") problems.push("console: " + message.text());
  });
  page.on("pageerror", (error) => problems.push("page: " + error.message));
  page.on("request", (request) => {
    // The script reads the module it carries from a data: URL: no request leaves the page.
    const url = request.url();
    if (!url.startsWith(origin + "/") && !url.startsWith("data:application/octet-stream;base64,")) {
      problems.push("a request outside the page: " + url);
    }
  });

  // The sample database through ?file=: every row and every field.
  await page.goto(origin + "/index.html?file=/fixtures/products.sif");
  await page.waitForSelector("#table tbody tr");
  assert.equal(await page.$eval("#verdict", (e) => e.textContent), "sound, 6 entries, 0 warnings");
  await page.screenshot({path: path.join(screenshots, "opened.png"), fullPage: true});
  await page.click("#all-fields");
  const shown = await page.$$eval("#table tr", (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)));
  const dumped = JSON.parse(native(["dump", "--json", "products.sif"]));
  const columns = Object.keys(dumped[0]);
  assert.deepEqual(shown[0], columns.map((c, i) => c + (i === 0 ? " ▲" : "")), "the columns are dump --json's");
  const text = (column, value) => column.endsWith("Bitmap") ?
      "0x" + BigInt.asUintN(64, BigInt(value)).toString(16).padStart(16, "0") : String(value);
  assert.deepEqual(shown.slice(1), dumped.map((entry) => columns.map((c) => text(c, entry[c]))),
                   "every row is the native dump's");
  await page.screenshot({path: path.join(screenshots, "all-fields.png"), fullPage: true});
  passed++;

  // A lookup: the record kivInst_getKivProductInfoInMem returns, or the code.
  await page.type("#lookup-key", "2001");
  await page.click("#lookup-form button");
  await page.waitForFunction(() => document.querySelector("#lookup-record tbody").rows.length > 0);
  const record = Object.fromEntries(await page.$$eval("#lookup-record tr",
      (rows) => rows.map((row) => [row.cells[0].textContent, row.cells[1].textContent])));
  const expected = JSON.parse(native(["lookup", "--json", "products.sif", "2001"]));
  assert.deepEqual(record, Object.fromEntries(Object.entries(expected).map(([k, v]) => [k, text(k, v)])));
  await page.screenshot({path: path.join(screenshots, "lookup-found.png"), fullPage: true});
  await page.$eval("#lookup-key", (e) => { e.value = ""; });
  await page.type("#lookup-key", "42");
  await page.click("#lookup-form button");
  await page.waitForFunction(() => document.querySelector("#lookup-result").textContent.includes("16"));
  assert.equal(await page.$eval("#lookup-result", (e) => e.textContent),
               nativeFailing(["lookup", "products.sif", "42"]).trim().replace(/^kivtool: /, ""));
  await page.screenshot({path: path.join(screenshots, "lookup-absent.png"), fullPage: true});
  passed++;

  // A faulty image through the file picker: the fault where check puts it.
  const input = await page.$("#file");
  await input.uploadFile(path.join(fixtures, "cut.sif"));
  await page.waitForFunction(() => document.querySelector("#name").textContent === "cut.sif");
  const fault = JSON.parse(nativeOutput(["check", "--json", "cut.sif"])).fault;
  assert.equal(await page.$eval("#verdict", (e) => e.textContent),
               "byte " + fault.offset + ", entry " + fault.entry + ": " + fault.message + " (every lookup answers " +
               fault.resultName + " (" + fault.everyLookupAnswers + "))");
  await page.screenshot({path: path.join(screenshots, "faulty.png"), fullPage: true});
  passed++;

  // JSON build refuses, named with markup: build's words, shown as text, and
  // what was shown before stays.
  const markup = "<img src=x onerror=alert(1)>.json";
  const marked = path.join(fixtures, markup);
  fs.copyFileSync(path.join(fixtures, "comma.json"), marked);
  await input.uploadFile(marked);
  await page.waitForFunction(() => document.querySelector("#message").textContent !== "");
  const said = nativeFailing(["build", "comma.json", "-o", "x.sif"]).trim().replace(/^kivtool: /, "")
      .replace("comma.json", markup);
  assert.equal(await page.$eval("#message", (e) => e.textContent), said);
  assert.equal(await page.$("img"), null, "a name is never markup");
  assert.equal(await page.$eval("#name", (e) => e.textContent), "cut.sif", "the file shown before stays");
  await page.screenshot({path: path.join(screenshots, "refused.png"), fullPage: true});
  passed++;

  // Warnings in check's words, each linked to its entry's row.
  await input.uploadFile(path.join(fixtures, "repeated.sif"));
  await page.waitForFunction(() => document.querySelector("#name").textContent === "repeated.sif");
  const checked = JSON.parse(nativeOutput(["check", "--json", "repeated.sif"]));
  assert.deepEqual(await page.$$eval("#warnings li", (items) => items.map((item) => item.firstChild.textContent)),
                   checked.warnings.map((warning) => warning.message));
  await page.click("#warnings a");
  assert.equal(await page.$eval("tr.target", (row) => row.id), "entry-1");
  await page.screenshot({path: path.join(screenshots, "warnings.png"), fullPage: true});
  passed++;

  // A file larger than any image: refused as kivtool refuses it, unread.
  const big = path.join(fixtures, "big.sif");
  fs.closeSync(fs.openSync(big, "w"));
  fs.truncateSync(big, 2147483648);
  await input.uploadFile(big);
  await page.waitForFunction(() => document.querySelector("#message").textContent.includes("big.sif"));
  assert.equal(await page.$eval("#message", (e) => e.textContent),
               nativeFailing(["check", "big.sif"]).trim().replace(/^kivtool: /, ""));
  fs.rmSync(big);
  passed++;

  // A 64-bit bitmap shown exactly.
  await input.uploadFile(path.join(fixtures, "wide.sif"));
  await page.waitForFunction(() => document.querySelector("#name").textContent === "wide.sif");
  const wide = await page.$$eval("#table tr", (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)));
  assert.equal(wide[1][wide[0].indexOf("productPlatformsBitmap")], "0x8000000000000001");
  passed++;

  // An edit: seatNumber of key 1002 changed, what changed as diff says it,
  // the download checked by kivtool; a value build refuses, in its words,
  // with nothing lost.
  await input.uploadFile(path.join(fixtures, "products.sif"));
  await page.waitForFunction(() => document.querySelector("#name").textContent === "products.sif");
  await page.click("#entry-1");
  await page.waitForSelector("#edit-fields input[name=seatNumber]");
  // The form is made anew after each change: the field is found each time.
  const retype = async (text) => {
    const seats = await page.$("#edit-fields input[name=seatNumber]");
    await seats.evaluate((field) => { field.value = ""; });
    await seats.type(text);
  };
  await retype("7");
  await page.click("#apply");
  await page.waitForFunction(() => document.querySelector("#changes").textContent !== "");
  const downloads = path.join(work, "downloads");
  fs.mkdirSync(downloads);
  const session = await page.createCDPSession();
  await session.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads});
  await page.click("#download-sif");
  const downloaded = path.join(downloads, "products.sif");
  for (let wait = 0; !fs.existsSync(downloaded) && wait < 100; ++wait) await new Promise((r) => setTimeout(r, 50));
  assert.ok(fs.existsSync(downloaded), "the .sif was downloaded");
  fs.copyFileSync(downloaded, path.join(fixtures, "edited.sif"));
  native(["check", "--strict", "edited.sif"]);
  assert.equal(JSON.parse(native(["lookup", "--json", "edited.sif", "1002"])).seatNumber, 7);
  let nativeDiff = "";
  try {
    native(["diff", "products.sif", "edited.sif"]);
  } catch (differs) {
    nativeDiff = differs.stdout;
  }
  assert.equal(nativeDiff, "key 1002: seatNumber 25 -> 7\n");
  assert.equal(await page.$eval("#changes", (e) => e.textContent), nativeDiff);
  await page.screenshot({path: path.join(screenshots, "edited.png"), fullPage: true});
  await page.click("#download-json");
  const json = path.join(downloads, "products.json");
  for (let wait = 0; !fs.existsSync(json) && wait < 100; ++wait) await new Promise((r) => setTimeout(r, 50));
  fs.copyFileSync(json, path.join(fixtures, "edited.json"));
  native(["build", "edited.json", "-o", "rebuilt.sif"]);
  assert.deepEqual(fs.readFileSync(path.join(fixtures, "rebuilt.sif")), fs.readFileSync(downloaded),
                   "the downloaded JSON builds the downloaded image");

  await retype("lots");
  await page.click("#apply");
  await page.waitForFunction(() => document.querySelector("#edit-message").className === "error");
  const refusal = await page.$eval("#edit-message", (e) => e.textContent);
  assert.match(refusal, /^error: the edited entries: entry 1 \(line 3\), field "seatNumber": /);
  assert.equal(await page.$eval("#edit-fields input[name=seatNumber]", (e) => e.value), "lots", "the edit stays");
  assert.equal(await page.$eval("#changes", (e) => e.textContent), nativeDiff, "the image stays as it was");
  await page.screenshot({path: path.join(screenshots, "edit-refused.png"), fullPage: true});
  passed++;

  // Compared with the database as it was: what diff says.
  await (await page.$("#other")).uploadFile(path.join(fixtures, "products.sif"));
  await page.waitForFunction(() => document.querySelector("#differences").textContent !== "");
  assert.equal(await page.$eval("#differences", (e) => e.textContent), "key 1002: seatNumber 7 -> 25\n");
  await page.screenshot({path: path.join(screenshots, "compared.png"), fullPage: true});
  passed++;

  // From file://, with no server: the page and its module load, and open.
  const local = await browser.newPage();
  local.on("pageerror", (error) => problems.push("file:// page: " + error.message));
  await local.goto("file://" + path.join(pageDir, "index.html"));
  await local.waitForSelector("body[data-ready=true]");
  await (await local.$("#file")).uploadFile(path.join(fixtures, "products.sif"));
  await local.waitForFunction(() => document.querySelector("#verdict").textContent !== "");
  assert.equal(await local.$eval("#verdict", (e) => e.textContent), "sound, 6 entries, 0 warnings");
  passed++;
} finally {
  await browser.close();
  server.close();
}
const outside = requests.filter((url) => !/^\/(index\.html(\?file=\/fixtures\/products\.sif)?|kiveu\.css|kiveu-page\.js|kiveu-web\.js|favicon\.svg|fixtures\/products\.sif)$/.test(url));
assert.deepEqual(outside, [], "requests beyond the page's files and its ?file=");
assert.deepEqual(problems.map((problem) => problem.slice(0, 300)), [], "errors in the page");
console.log("browser: " + passed + " views checked in Chromium; screenshots in " + screenshots);
