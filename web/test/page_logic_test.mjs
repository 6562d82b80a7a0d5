// The page's own logic (web/page/kiveu-model.js) in node, against the
// native kivtool and against what the page promises: where each entry lies
// and what it holds, the rows a filter and a sort show, the counts and
// verdicts it says, the inputs it accepts, and edits made in the image's
// bytes that leave every other entry as it was.
//
//   node page_logic_test.mjs KIVEU-MODEL.js NATIVE-KIVTOOL WORK_DIR
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import {createRequire} from "node:module";
import path from "node:path";

const [modelPath, nativeKivtool, work] = process.argv.slice(2).map((given) => path.resolve(given));
const model = createRequire(import.meta.url)(modelPath);
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});

function native(args, input) {
  try {
    return {status: 0, out: execFileSync(nativeKivtool, args, {cwd: work, input, maxBuffer: 1 << 30,
                                                                stdio: ["pipe", "pipe", "pipe"]}).toString()};
  } catch (failed) {
    return {status: failed.status, out: String(failed.stdout), err: String(failed.stderr)};
  }
}
function build(entries) {
  fs.writeFileSync(path.join(work, "in.json"), JSON.stringify(entries));
  assert.equal(native(["build", "in.json", "-o", "built.sif", "--force"]).status, 0);
  return new Uint8Array(fs.readFileSync(path.join(work, "built.sif")));
}
// dump --json with every integer exact (a bitmap passes what a number holds).
function dumped(image) {
  fs.writeFileSync(path.join(work, "image.sif"), image);
  const text = native(["dump", "--json", "image.sif"]).out;
  return JSON.parse(text.replace(/(: )(-?[0-9]+)/g, '$1"$2"'));
}
function int32(value) {
  const bytes = new Uint8Array(4);
  new DataView(bytes.buffer).setInt32(0, value, true);
  return bytes;
}
function joined(...parts) {
  const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}
const checks = [];
function check(name, body) {
  body();
  checks.push(name);
}

// Entries of every length, fields of every kind at their extremes.
const entries = [];
for (let i = 0; i < 300; ++i) {
  entries.push({key: (i * 7919) % 1000 - 500, seatNumber: i % 3 === 0 ? -2147483648 : i * 1000,
                productIdentifier: i % 5 === 0 ? 32767 : -i, productPlatformsBitmap: i % 4 === 0 ? "0xffffffffffffffff" :
                "0x" + (BigInt(i % 256) << 56n).toString(16), length: i % 6 === 0 ? 94 + (i % 50) : 94});
}
const image = build(entries);

check("where each entry lies and what it holds, as dump says", () => {
  const offsets = model.walkEntries(image);
  const expected = dumped(image);
  assert.equal(offsets.length, expected.length);
  for (let i = 0; i < expected.length; ++i) {
    const entry = model.entryAt(image, offsets, i);
    for (const column of model.COLUMNS) assert.equal(String(entry[column]), expected[i][column], column + " of " + i);
  }
});

check("the walk stops where dump stops, at every kind of fault", () => {
  const two = build([{key: 1}, {key: 2}]);
  const cases = {
    "stray bytes": joined(two, new Uint8Array(3)),
    "a length of 0": joined(two, int32(0), new Uint8Array(90)),
    "a negative length": joined(two, int32(-5), new Uint8Array(90)),
    "an entry cut short": two.slice(0, two.length - 1),
    "a length below the fields": joined(two.slice(0, 32), int32(4), two.slice(36)),
    "a last length past the end": joined(two.slice(0, 126), int32(2147483647), two.slice(130)),
    "nothing after the header": two.slice(0, 32),
  };
  for (const [name, bytes] of Object.entries(cases)) {
    fs.writeFileSync(path.join(work, "image.sif"), bytes);
    const lines = native(["dump", "--format", "csv", "--fields", "offset", "image.sif"]).out.trim().split("\n");
    assert.deepEqual(Array.from(model.walkEntries(bytes), String), lines.slice(1), name);
  }
});

check("a filter shows the keys holding its digits, a sort orders them, ties in image order", () => {
  const offsets = model.walkEntries(image);
  const keys = model.keysOf(image, offsets);
  const all = dumped(image).map((entry) => Object.assign(entry, {index: Number(entry.index)}));
  for (const filter of ["", "5", "-4", " 12 ", "99999", "-"]) {
    for (const [sortKey, down] of [["index", false], ["index", true], ["key", false], ["seatNumber", true],
                                   ["productPlatformsBitmap", false], ["offset", true]]) {
      const wanted = all.filter((entry) => filter.trim() === "" || entry.key.includes(filter.trim()));
      const value = (entry) => BigInt(entry[sortKey]);
      wanted.sort((a, b) => (value(a) < value(b) ? -1 : value(a) > value(b) ? 1 : 0) * (down ? -1 : 1) ||
          (sortKey === "index" ? 0 : a.index - b.index));
      if (sortKey === "index" && down) wanted.sort((a, b) => b.index - a.index);
      const order = model.viewOrder(image, offsets, keys, filter, sortKey, down);
      assert.deepEqual(Array.from(order), wanted.map((entry) => entry.index), filter + " by " + sortKey);
    }
  }
});

check("counts and verdicts say what there is", () => {
  assert.equal(model.countText(0, 0), "0 of 0 entries");
  assert.equal(model.countText(1, 1), "1 of 1 entry");
  assert.equal(model.countText(3, 425000), "3 of 425000 entries");
  const verdicts = [
    [build([{key: 1}]), "sound, 1 entry, 0 warnings"],
    [build([{key: 1}, {key: 1}]), "sound, 2 entries, 1 warning"],
    [build([{key: 1}, {key: 2}]).slice(0, 200), null],
  ];
  for (const [bytes, text] of verdicts) {
    fs.writeFileSync(path.join(work, "image.sif"), bytes);
    const verdict = JSON.parse(native(["check", "--json", "image.sif"]).out);
    const said = model.verdictText(verdict);
    if (text) assert.equal(said, text);
    else assert.equal(said, native(["check", "image.sif"]).err.trim().replace(/^kivtool: error: image\.sif: /, ""));
  }
  assert.equal(model.headerText(build([])), "32 bytes; magic \"Tarvo KIV SIF\"; format words 1.0.0");
});

check("what a file is, by its bytes, and the name it is shown under", () => {
  const text = (s) => new TextEncoder().encode(s);
  assert.equal(model.fileKind(image), "sif");
  assert.equal(model.fileKind(text("\ufeff \n[{\"key\": 1}]")), "json");
  assert.equal(model.fileKind(text("  {}")), "json");
  assert.equal(model.fileKind(text("Tarvo KIV SI")), "other");
  assert.equal(model.fileKind(text("")), "other");
  assert.equal(model.fileKind(text("x[")), "other");
  for (const [given, shown] of [["a/b\\c.sif", "c.sif"], ["", "database"], ["..", "database"], [".", "database"],
                                ["dir/", "database"], ["n\0ul.sif", "nul.sif"], ["-", "-"], ["<b>.sif", "<b>.sif"]]) {
    assert.equal(model.shownName(given), shown, given);
  }
});

check("?file= names a file of the page's own site, and nothing else", () => {
  const page = "https://example.org/tools/kiveu/index.html";
  const accepted = [["products.sif", "https://example.org/tools/kiveu/products.sif", "products.sif"],
                    ["/data/a%20b.sif", "https://example.org/data/a%20b.sif", "a b.sif"],
                    ["sub/%ZZ.sif", "https://example.org/tools/kiveu/sub/%ZZ.sif", "%ZZ.sif"],
                    ["-", "https://example.org/tools/kiveu/-", "-"]];
  for (const [given, url, name] of accepted) assert.deepEqual(model.fileUrl(given, page), {url, name}, given);
  for (const given of ["data:application/octet-stream;base64,AAAA", "blob:https://example.org/1234",
                       "https://evil.example/products.sif", "//evil.example/x.sif", "http://example.org/x.sif",
                       "javascript:alert(1)", "file:///etc/passwd", "http://[bad"]) {
    const answer = model.fileUrl(given, page);
    assert.ok(answer.error && !answer.url, given);
  }
  assert.equal(model.fileUrl("products.sif", "file:///home/a/page/index.html").url, "file:///home/a/page/products.sif");
  assert.ok(model.fileUrl("https://example.org/x.sif", "file:///home/a/index.html").error);
  assert.match(model.fetchFailureText("x.sif", new TypeError("Failed to fetch"), "file:"), /picker.*serve the page/);
});

// An edit, a removal and an addition, each checked by the native kivtool:
// the image is sound and every other entry keeps its bytes.
function entryBytes(bytes, offsets, i) {
  const end = i + 1 < offsets.length ? offsets[i + 1] : bytes.length;
  return Buffer.from(bytes.subarray(offsets[i], end));
}
check("an edit changes its entry's fields and nothing else", () => {
  const offsets = model.walkEntries(image);
  for (const index of [0, 6, 150, offsets.length - 1]) {
    fs.writeFileSync(path.join(work, "one.json"), model.entryJson({key: "77", seatNumber: " 5 ",
        productLocalesBitmap: "0x8000000000000001", index: "9", offset: "1", length: "200"}));
    assert.equal(native(["build", "one.json", "-o", "one.sif", "--force"]).status, 0);
    const built = new Uint8Array(fs.readFileSync(path.join(work, "one.sif")));
    const changed = model.withEntryChanged(image, offsets, index, built);
    assert.equal(changed.length, image.length, "lengths and padding stay");
    const after = dumped(changed);
    assert.equal(after[index].key, "77");
    assert.equal(after[index].seatNumber, "5");
    assert.equal(after[index].productLocalesBitmap, "-9223372036854775807");
    assert.equal(after[index].length, String(entries[index].length));
    for (let i = 0; i < offsets.length; ++i) {
      if (i !== index) assert.deepEqual(entryBytes(changed, offsets, i), entryBytes(image, offsets, i));
    }
  }
  fs.writeFileSync(path.join(work, "one.json"), model.entryJson({key: "1", seatNumber: "lots"}));
  assert.match(native(["build", "one.json", "-o", "one.sif", "--force"]).err, /field "seatNumber"/);
});

check("a removal takes its entry's bytes, padding included, and an addition goes after the last", () => {
  const offsets = model.walkEntries(image);
  for (const index of [0, 6, offsets.length - 1]) {
    const removed = model.withEntryRemoved(image, offsets, index);
    assert.equal(native(["check", "--strict", "-"], removed).status === 0 ||
                 native(["check", "-"], removed).status === 0, true, "sound after removing " + index);
    const left = model.walkEntries(removed);
    assert.equal(left.length, offsets.length - 1);
    for (let i = 0, j = 0; i < offsets.length; ++i) {
      if (i === index) continue;
      assert.deepEqual(entryBytes(removed, left, j++), entryBytes(image, offsets, i));
    }
  }
  // The last entry's bytes are all from its start, whatever its length claims.
  const two = build([{key: 1}, {key: 2, length: 150}]);
  const claiming = joined(two.slice(0, 126), int32(2147483647), two.slice(130));
  for (const bytes of [two, claiming]) {
    const removed = model.withEntryRemoved(bytes, model.walkEntries(bytes), 1);
    assert.deepEqual(Buffer.from(removed), Buffer.from(two.slice(0, 126)));
  }
  const one = build([{key: 9}]);
  const added = model.withEntryAdded(image, one);
  assert.equal(native(["check", "-"], added).status, 0);
  const after = dumped(added);
  assert.equal(after.length, offsets.length + 1);
  assert.equal(after[after.length - 1].key, "9");
  assert.equal(model.whyNoEntryCanBeAdded(image, offsets), "");
});

check("what cannot be changed in place is refused, and says why", () => {
  const overlapping = joined(build([{key: 1}, {key: 2}]).slice(0, 32), int32(50), build([{key: 1}, {key: 2}]).slice(36));
  const offsets = model.walkEntries(overlapping);
  assert.match(model.whyNotEditable(overlapping, offsets, 0), /shorter than its fields/);
  assert.equal(model.whyNotEditable(overlapping, offsets, offsets.length - 1), "");
  assert.match(model.whyNotEditable(overlapping, offsets, offsets.length), /no entry/);
  const claiming = joined(build([{key: 1}]).slice(0, 32), int32(1000), build([{key: 1}]).slice(36));
  assert.match(model.whyNoEntryCanBeAdded(claiming, model.walkEntries(claiming)), /last entry's length/);
  assert.equal(model.whyNoEntryCanBeAdded(build([]), new Uint32Array(0)), "");
  assert.equal(model.nextKey(new Int32Array([])), 1);
  assert.equal(model.nextKey(new Int32Array([-5, -9])), -4);
  assert.equal(model.nextKey(new Int32Array([3, 2147483646])), 2147483647);
  assert.equal(model.nextKey(new Int32Array([2147483647, 1])), null);
  assert.equal(model.cellText("productLocalesBitmap", -1n), "0xffffffffffffffff");
  assert.equal(model.cellText("seatNumber", -16), "-16");
});

console.log("page logic: " + checks.length + " behaviours checked");
