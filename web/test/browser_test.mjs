// The page in Debian's headless Chromium, driven by puppeteer-core, served
// by a static server of the test's own, checked against the native kivtool:
// rows a page at a time, lookups, faults, warnings, edits and downloads;
// databases of 425,000 and 2,000,000 entries opened, edited and downloaded
// whole; a 100 MB database opened with no long task on the page's thread;
// ?file= and names that must not be trusted; the layout at 1280 and 1920
// pixels; and no request but the page's own files and its ?file=. A
// screenshot of each view at both widths is kept in WORK_DIR/screenshots,
// and the times of opening in WORK_DIR/timings.json.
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
const downloads = path.join(work, "downloads");
for (const folder of [fixtures, screenshots, downloads]) fs.mkdirSync(folder, {recursive: true});
const fixture = (name) => path.join(fixtures, name);
const native = (args) => execFileSync(nativeKivtool, args, {cwd: fixtures, encoding: "utf8", maxBuffer: 1 << 30,
                                                             stdio: ["pipe", "pipe", "pipe"]});
// What kivtool prints, whatever its exit status.
const nativeRun = (args) => {
  try {
    return {status: 0, out: native(args), err: ""};
  } catch (failed) {
    return {status: failed.status, out: failed.stdout, err: failed.stderr};
  }
};
const said = (args) => nativeRun(args).err.trim().replace(/^kivtool: /, "");

fs.copyFileSync(productsJson, fixture("products.json"));
native(["build", "products.json", "-o", "products.sif"]);
fs.writeFileSync(fixture("cut.sif"), fs.readFileSync(fixture("products.sif")).subarray(0, 300));
fs.writeFileSync(fixture("comma.json"), '[{"key": 1, "seatNumber": 5,}]');
// A bitmap past what a JavaScript number holds exactly.
fs.writeFileSync(fixture("wide.json"), '[{"key": 9, "productPlatformsBitmap": "0x8000000000000001"}]');
native(["build", "wide.json", "-o", "wide.sif"]);
fs.writeFileSync(fixture("repeated.json"), '[{"key": 5}, {"key": 5}, {"key": 6}]');
native(["build", "repeated.json", "-o", "repeated.sif"]);
// A file named "-", and one named like an option: files like any other.
fs.copyFileSync(fixture("products.sif"), fixture("-"));
fs.copyFileSync(fixture("products.sif"), fixture("--force.sif"));

// An image of `count` entries of the usual length, key i * 3 and seats i,
// written straight into a file.
function largeImage(name, count) {
  const image = Buffer.alloc(32 + 94 * count);
  image.write("Tarvo KIV SIF   ", 0, "latin1");
  image.writeInt32LE(1, 16);
  for (let i = 0, at = 32; i < count; ++i, at += 94) {
    image.writeInt32LE(94, at);
    image.writeInt32LE(i * 3, at + 4);
    image.writeInt32LE(92, at + 8);
    image.writeInt32LE(-16, at + 14);
    image.writeInt32LE(i, at + 48);
    image.writeInt32LE(-16, at + 74);
  }
  fs.writeFileSync(fixture(name), image);
  return image.length;
}

// The page's files and the fixtures, nothing else; every request is noted.
const requests = [];
const types = {".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml"};
const server = http.createServer((request, response) => {
  requests.push(request.url);
  const url = new URL(request.url, "http://localhost");
  const [root, name] = url.pathname.startsWith("/fixtures/") ? [fixtures, url.pathname.slice(10)] :
                       [pageDir, url.pathname.slice(1) || "index.html"];
  let file = "";
  try {
    file = path.join(root, path.basename(decodeURIComponent(name)));
  } catch (badEscape) {
    file = "";
  }
  if (!file || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream"});
  fs.createReadStream(file).pipe(response);
});
await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
const origin = "http://127.0.0.1:" + server.address().port;

// Chromium refuses to start its sandbox as root: only then is it turned off.
const asRoot = process.getuid?.() === 0;
const browser = await puppeteer.launch({executablePath: chromium, headless: true, protocolTimeout: 600000,
                                        args: [...(asRoot ? ["--no-sandbox"] : []), "--disable-gpu", "--no-first-run"]});
const problems = [];
const timings = {};
// What the test is at, so that a run that stops says where.
const stage = (what) => console.log("browser: " + what);
let passed = 0;

// Each page in a context of its own: a renderer of its own, so that what a
// page held before is not held against the next.
async function newPage(width) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.close = () => context.close();
  // A renderer that dies ends the test at once, saying so.
  page.on("error", (error) => {
    problems.push("the page crashed: " + error.message);
    console.error("browser: the page crashed: " + error.message);
    process.exit(1);
  });
  await page.setViewport({width: width, height: 800});
  page.on("console", (message) => {
    if (message.type() === "error") problems.push("console: " + message.text());
  });
  page.on("pageerror", (error) => problems.push("page: " + error.message));
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(origin + "/") && !url.startsWith("blob:") && !url.startsWith("file:")) {
      problems.push("a request outside the page: " + url);
    }
  });
  // Every task that holds the page's thread over 50 ms, noted as it ends.
  await page.evaluateOnNewDocument(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
    }).observe({type: "longtask", buffered: true});
  });
  const session = await browser.target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads,
                                                      browserContextId: context.id});
  return page;
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const cells = (page) => page.$$eval("#table tr", (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)));
const shot = async (page, name) => page.screenshot({path: path.join(screenshots, name + "-" +
    page.viewport().width + ".png"), fullPage: true});

async function openFile(page, name) {
  await page.$eval("#verdict", (e) => { e.textContent = ""; }).catch(() => {});
  await (await page.$("#file")).uploadFile(fixture(name));
}
// What the page says, for a failure's message.
const pageState = (page) => page.evaluate(() => ["#message", "#verdict", "#shown", "#edit-message"]
    .map((selector) => selector + ": " + document.querySelector(selector).textContent).join("; "));
async function verdictOf(page) {
  try {
    await page.waitForFunction(() => /^(sound|byte|not sound)/.test(document.querySelector("#verdict").textContent),
                               {timeout: 300000});
  } catch (late) {
    throw new Error("no verdict: " + await pageState(page));
  }
  return text(page, "#verdict");
}
async function downloaded(name) {
  const file = path.join(downloads, name);
  for (let wait = 0; wait < 1200; ++wait) {
    if (fs.existsSync(file) && !fs.existsSync(file + ".crdownload")) return file;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(name + " was not downloaded");
}
const bitmapText = (value) => "0x" + BigInt.asUintN(64, BigInt(value)).toString(16).padStart(16, "0");
const cellOf = (column, value) => column.endsWith("Bitmap") ? bitmapText(value) : String(value);
// dump --json with every integer exact.
const dumpOf = (name) => JSON.parse(native(["dump", "--json", name]).replace(/(: )(-?[0-9]+)/g, '$1"$2"'));

// Each input of the edit form inside its cell, and the page no wider than
// the window.
async function layoutHolds(page, what) {
  const outside = await page.$$eval("#edit-fields label", (labels) => labels.filter((label) => {
    const input = label.querySelector("input").getBoundingClientRect();
    const cell = label.getBoundingClientRect();
    return input.left < cell.left - 0.5 || input.right > cell.right + 0.5;
  }).map((label) => label.textContent));
  assert.deepEqual(outside, [], what + ": inputs outside their cells");
  const [scroll, client] = await page.evaluate(() => [document.documentElement.scrollWidth,
                                                      document.documentElement.clientWidth]);
  assert.ok(scroll <= client, what + ": the page is " + scroll + " px wide in " + client);
}

try {
  for (const width of [1280, 1920]) {
    const page = await newPage(width);
    // The sample database through ?file=: the first view is its table.
    await page.goto(origin + "/index.html?file=/fixtures/products.sif");
    assert.equal(await verdictOf(page), "sound, 6 entries, 0 warnings");
    assert.equal(await text(page, "#opened-name"), "products.sif", "the picker names the file opened");
    const firstRow = await page.$eval("#table tbody tr", (row) => row.getBoundingClientRect().bottom);
    assert.ok(firstRow < 800, "the entries are above the fold at " + width + " px (" + firstRow + ")");
    for (const unused of ["#lookup-answer", "#changes-box", "#differences", "#edit-form"]) {
      assert.equal(await page.$eval(unused, (e) => e.hidden), true, unused + " is hidden until used");
    }
    await shot(page, "opened");
    await page.click("#all-fields");
    await page.waitForFunction(() => document.querySelectorAll("#table th").length > 9);
    const dumped = dumpOf("products.sif");
    const columns = Object.keys(dumped[0]);
    const shown = await cells(page);
    assert.deepEqual(shown[0], columns.map((c, i) => c + (i === 0 ? " ▲" : "")), "the columns are dump's");
    assert.deepEqual(shown.slice(1), dumped.map((entry) => columns.map((c) => cellOf(c, entry[c]))),
                     "every row is the native dump's");
    assert.equal(await text(page, "#shown"), "rows 1–6 · 6 of 6 entries");
    await shot(page, "all-fields");
    await page.click("#all-fields");

    // A lookup of the file the worker holds: the record, or the code.
    await page.type("#lookup-key", "2001");
    await page.click("#lookup-form button");
    await page.waitForFunction(() => document.querySelector("#lookup-record tbody").rows.length > 0);
    const record = Object.fromEntries(await page.$$eval("#lookup-record tr",
        (rows) => rows.map((row) => [row.cells[0].textContent, row.cells[1].textContent])));
    const expected = JSON.parse(native(["lookup", "--json", "products.sif", "2001"]));
    assert.deepEqual(record, Object.fromEntries(Object.entries(expected).map(([k, v]) => [k, cellOf(k, v)])));
    await layoutHolds(page, "the lookup at " + width + " px");
    await shot(page, "lookup-found");
    await page.$eval("#lookup-key", (e) => { e.value = ""; });
    await page.type("#lookup-key", "42");
    await page.click("#lookup-form button");
    await page.waitForFunction(() => document.querySelector("#lookup-result").textContent.includes("16"));
    assert.equal(await text(page, "#lookup-result"), said(["lookup", "products.sif", "42"]));

    // An edit, in the image's bytes: what changed as diff says it, the
    // download checked by kivtool, and a lookup after it sees the change.
    await page.click("#entry-1");
    await page.waitForSelector("#edit-fields input[name=seatNumber]");
    await layoutHolds(page, "the edit form at " + width + " px");
    await shot(page, "edit");
    const retype = async (value) => {
      const seats = await page.$("#edit-fields input[name=seatNumber]");
      await seats.evaluate((field) => { field.value = ""; });
      await seats.type(value);
    };
    await retype("7");
    await page.click("#apply");
    await page.waitForFunction(() => !document.querySelector("#changes-box").hidden);
    assert.equal(await text(page, "#changes"), "key 1002: seatNumber 25 -> 7\n");
    assert.equal(await text(page, "#edit-message"), "entry 1 changed");
    await page.$eval("#lookup-key", (e) => { e.value = ""; });
    await page.type("#lookup-key", "1002");
    await page.click("#lookup-form button");
    await page.waitForFunction(() => [...document.querySelectorAll("#lookup-record td")].some((cell) =>
        cell.textContent === "seatNumber" && cell.nextSibling.textContent === "7"));
    await layoutHolds(page, "the lookup beside the editor at " + width + " px");
    await page.click("#download-sif");
    const edited = await downloaded("products.sif");
    fs.renameSync(edited, fixture("edited.sif"));
    native(["check", "--strict", "edited.sif"]);
    assert.equal(nativeRun(["diff", "products.sif", "edited.sif"]).out, "key 1002: seatNumber 25 -> 7\n");
    await page.click("#download-json");
    fs.renameSync(await downloaded("products.json"), fixture("edited.json"));
    native(["build", "edited.json", "-o", "rebuilt.sif", "--force"]);
    assert.deepEqual(fs.readFileSync(fixture("rebuilt.sif")), fs.readFileSync(fixture("edited.sif")),
                     "the downloaded JSON builds the downloaded image");
    await shot(page, "edited");
    // A value build refuses, in its words; the image stays.
    await retype("lots");
    await page.click("#apply");
    await page.waitForFunction(() => document.querySelector("#edit-message").className === "error");
    assert.match(await text(page, "#edit-message"), /^error: the edited entry: field "seatNumber": /);
    assert.equal(await page.$eval("#edit-fields input[name=seatNumber]", (e) => e.value), "lots", "the edit stays");
    assert.equal(await text(page, "#changes"), "key 1002: seatNumber 25 -> 7\n", "the image stays as it was");
    // Compared with the database as it was: what diff says.
    await (await page.$("#other")).uploadFile(fixture("products.sif"));
    await page.waitForFunction(() => !document.querySelector("#differences").hidden);
    assert.equal(await text(page, "#differences"), "key 1002: seatNumber 7 -> 25\n");
    await shot(page, "compared");
    // Added, then removed: the count and the selection follow.
    await page.click("#add");
    await page.waitForFunction(() => document.querySelector("#edit-message").textContent.includes("added"));
    assert.equal(await text(page, "#edit-message"), "entry 6 added with key 4002");
    assert.equal(await page.$eval("#edit-title", (e) => e.textContent), "Entry 6 (key 4002)");
    await page.click("#remove");
    await page.waitForFunction(() => document.querySelector("#edit-message").textContent.includes("removed"));
    assert.equal(await page.$eval("#edit-form", (e) => e.hidden), true, "nothing is selected after a removal");
    assert.match(await text(page, "#shown"), / of 6 entries$/);
    passed++;

    // A faulty image: the fault where check puts it, and no change offered.
    await openFile(page, "cut.sif");
    const fault = JSON.parse(nativeRun(["check", "--json", "cut.sif"]).out).fault;
    assert.equal(await verdictOf(page), "byte " + fault.offset + ", entry " + fault.entry + ": " + fault.message +
                 " (every lookup answers " + fault.resultName + " (" + fault.everyLookupAnswers + "))");
    assert.equal(await page.$eval("#add", (e) => e.disabled), true, "no change to a faulty image");
    await shot(page, "faulty");

    // JSON build refuses, named with markup: build's words, shown as text,
    // and what was shown before stays.
    const markup = "<img src=x onerror=alert(1)>.json";
    fs.copyFileSync(fixture("comma.json"), fixture(markup));
    await openFile(page, markup);
    await page.waitForFunction(() => document.querySelector("#message").className === "error");
    assert.equal(await text(page, "#message"), "error: " + said(["build", "comma.json", "-o", "x.sif"])
        .replace(/^error: /, "").replace("comma.json", markup));
    assert.equal(await page.$("img"), null, "a name is never markup");
    assert.equal(await text(page, "#name"), "cut.sif", "the file shown before stays");
    await shot(page, "refused");

    // Warnings in check's words, each linked to its entry's row.
    await openFile(page, "repeated.sif");
    await verdictOf(page);
    const checked = JSON.parse(native(["check", "--json", "repeated.sif"]));
    assert.deepEqual(await page.$$eval("#warnings li", (items) => items.map((item) => item.firstChild.textContent)),
                     checked.warnings.map((warning) => warning.message));
    await page.click("#warnings a");
    await page.waitForSelector("tr.target");
    assert.equal(await page.$eval("tr.target", (row) => row.id), "entry-1");
    await shot(page, "warnings");

    // A 64-bit bitmap shown exactly; files named "-" and like an option.
    await openFile(page, "wide.sif");
    await verdictOf(page);
    await page.click("#all-fields");
    await page.waitForFunction(() => document.querySelectorAll("#table th").length > 9);
    const wide = await cells(page);
    assert.equal(wide[1][wide[0].indexOf("productPlatformsBitmap")], "0x8000000000000001");
    await page.click("#all-fields");
    for (const name of ["-", "--force.sif"]) {
      await openFile(page, name);
      assert.equal(await verdictOf(page), "sound, 6 entries, 0 warnings", name);
      assert.equal(await text(page, "#name"), name);
    }
    passed++;
    await page.close();
  }

  // A file larger than any image: refused as kivtool refuses it, unread.
  {
    const page = await newPage(1280);
    await page.goto(origin + "/index.html");
    await page.waitForSelector("body[data-ready=true]");
    const big = fixture("big.sif");
    fs.closeSync(fs.openSync(big, "w"));
    fs.truncateSync(big, 2147483648);
    await openFile(page, "big.sif");
    await page.waitForFunction(() => document.querySelector("#message").textContent.includes("big.sif"));
    assert.equal(await text(page, "#message"), said(["check", "big.sif"]));
    fs.rmSync(big);
    passed++;

    // ?file= of anything but the page's own site is refused and says so;
    // so is an address that is none. Nothing is fetched.
    const before = requests.length;
    for (const [given, words] of [["data:application/octet-stream;base64,VGFydm8=", "not data: contents"],
                                  ["blob:" + origin + "/x", "not blob: contents"],
                                  ["https://example.org/products.sif", "not https: example.org"],
                                  ["http://[x", "which is no address"]]) {
      await page.goto(origin + "/index.html?file=" + encodeURIComponent(given));
      await page.waitForFunction(() => document.querySelector("#message").className === "error");
      assert.match(await text(page, "#message"), new RegExp(words.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")), given);
    }
    assert.deepEqual(requests.slice(before).filter((url) => url.includes("fixtures")), [], "nothing was fetched");
    await page.goto(origin + "/index.html?file=%ZZ");
    await page.waitForFunction(() => document.querySelector("#message").className === "error");
    assert.match(await text(page, "#message"), /cannot read %ZZ: the server answered 404/);
    await page.goto(origin + "/index.html?file=/fixtures/absent.sif");
    await page.waitForFunction(() => document.querySelector("#message").className === "error");
    assert.match(await text(page, "#message"), /cannot read \/fixtures\/absent\.sif: the server answered 404/);
    passed++;
    await page.close();
  }

  // Large databases: every entry listed, an edit, an addition and a
  // removal, and the download checked whole by the native kivtool.
  for (const count of [425000, 2000000]) {
    const name = "large-" + count + ".sif";
    stage("opening " + count + " entries");
    largeImage(name, count);
    const page = await newPage(1280);
    await page.goto(origin + "/index.html");
    await page.waitForSelector("body[data-ready=true]");
    await openFile(page, name);
    assert.equal(await verdictOf(page), "sound, " + count + " entries, 0 warnings");
    assert.equal(await text(page, "#shown"), "rows 1–25 · " + count + " of " + count + " entries");
    await page.click("#last");
    await page.waitForFunction((last) => document.querySelector("#entry-" + last) !== null, {}, count - 1);
    const lastRow = (await cells(page)).pop();
    assert.equal(lastRow[3], String((count - 1) * 3), "the last entry's key");
    const middle = Math.floor(count / 2);
    await page.type("#filter", String(middle * 3));
    await page.waitForFunction((id) => document.querySelector(id) !== null, {}, "#entry-" + middle);
    await page.click("#entry-" + middle);
    await page.waitForSelector("#edit-fields input[name=seatNumber]");
    const seats = await page.$("#edit-fields input[name=seatNumber]");
    await seats.evaluate((field) => { field.value = "-5"; });
    await page.click("#apply");
    await page.waitForFunction((done) => document.querySelector("#edit-message").textContent === done,
                               {timeout: 600000}, "entry " + middle + " changed");
    await page.click("#add");
    await page.waitForFunction(() => document.querySelector("#edit-message").textContent.includes("added"),
                               {timeout: 600000});
    stage("downloading " + count + " entries");
    await page.click("#download-sif");
    const file = await downloaded(name);
    stage("checking the download of " + count + " entries");
    fs.renameSync(file, fixture("downloaded-" + name));
    const verdict = JSON.parse(native(["check", "--json", "downloaded-" + name]));
    assert.equal(verdict.sound, true);
    assert.equal(verdict.entries, count + 1);
    assert.equal(nativeRun(["diff", name, "downloaded-" + name]).out, "key " + middle * 3 + ": seatNumber " + middle +
                 " -> -5\nkey " + ((count - 1) * 3 + 1) + ": only in B\n");
    await shot(page, "large-" + count);
    fs.rmSync(fixture("downloaded-" + name));
    fs.rmSync(fixture(name));
    passed++;
    await page.close();
  }

  // 100 MB opened: the page's thread is never held over 100 ms, and the
  // first rows and the verdict come in times set beside kivtool check's.
  {
    const count = Math.ceil((100 * 1000 * 1000 - 32) / 94);
    stage("opening 100 MB");
    largeImage("hundred.sif", count);
    const started = process.hrtime.bigint();
    native(["check", "hundred.sif"]);
    const nativeCheck = Number(process.hrtime.bigint() - started) / 1e6;
    const page = await newPage(1280);
    await page.goto(origin + "/index.html");
    await page.waitForSelector("body[data-ready=true]");
    await page.evaluate(() => { window.longTasks = []; });
    const opening = Date.now();
    await openFile(page, "hundred.sif");
    await page.waitForFunction(() => document.querySelector("#table tbody tr") !== null &&
                               document.querySelector("#shown").textContent.includes("of"), {polling: 5});
    const firstRows = Date.now() - opening;
    await verdictOf(page);
    const verdict = Date.now() - opening;
    const longTasks = await page.evaluate(() => window.longTasks.filter((duration) => duration > 100));
    assert.deepEqual(longTasks, [], "tasks that held the page's thread over 100 ms");
    Object.assign(timings, {entries: count, nativeCheckMs: nativeCheck, firstRowsMs: firstRows, verdictMs: verdict,
                            firstRowsRatio: firstRows / nativeCheck, verdictRatio: verdict / nativeCheck});
    fs.rmSync(fixture("hundred.sif"));
    passed++;
    await page.close();
  }

  // From file://, with no server: the page, its worker and its module load
  // and open; a ?file= there says what to do.
  {
    const local = await newPage(1280);
    await local.goto(pathToFileURL(path.join(pageDir, "index.html")).href);
    await local.waitForSelector("body[data-ready=true]");
    await openFile(local, "products.sif");
    assert.equal(await verdictOf(local), "sound, 6 entries, 0 warnings");
    await local.goto(pathToFileURL(path.join(pageDir, "index.html")).href + "?file=" +
                     encodeURIComponent(pathToFileURL(fixture("products.sif")).href));
    await local.waitForFunction(() => document.querySelector("#message").className === "error");
    assert.match(await text(local, "#message"), /open the file with the picker, or serve the page/);
    passed++;
    await local.close();
  }
} finally {
  await browser.close();
  server.close();
}
const served = /^\/(index\.html(\?file=.*)?|kiveu\.css|kiveu-page\.js|kiveu-model\.js|kiveu-worker\.js|favicon\.svg|fixtures\/(products|absent)\.sif|%ZZ)$/;
assert.deepEqual(requests.filter((url) => !served.test(url)), [], "requests beyond the page's files and its ?file=");
// The browser's own lines about the requests made to be refused: the 404s
// and the fetch a page opened from a file may not make.
const expected = /Failed to load resource|has been blocked by CORS policy/;
assert.deepEqual(problems.map((problem) => problem.slice(0, 300)).filter((p) => !expected.test(p)), [],
                 "errors in the page");
fs.writeFileSync(path.join(work, "timings.json"), JSON.stringify(timings, null, 2) + "\n");
console.log("browser: " + passed + " groups of views checked in Chromium; screenshots in " + screenshots +
            "; opening 100 MB: first rows " + timings.firstRowsRatio.toFixed(2) + "x and verdict " +
            timings.verdictRatio.toFixed(2) + "x kivtool check");
