// The page's worker: it holds the module and the opened image, and answers
// the page's requests, so that no check, walk, sort or build ever holds up
// the page. The image is written to the module under a fixed name; kivtool's
// words name the file as the person opened it.
//
// Requests are {id, op, ...}; each answer is {id, ...} ({id, error} when it
// fails). Opening also says {type: "listed"} once the entries are walked and
// {type: "checked"} once check has spoken.
/* global createKiveuWeb, KIVEU_WASM_GZ, KiveuModel */

const model = KiveuModel;
const encoder = new TextEncoder();
const decoder = new TextDecoder();
const FOLDER = "/work";
const DATABASE = "database.sif";
const ORIGINAL = "original.sif";
let kivtool = null;
let opened = null;  // {name, image, offsets, keys, order, filter, sortKey, down, verdict, warned, edited}

async function moduleBinary() {
  const packed = Uint8Array.from(atob(KIVEU_WASM_GZ), (c) => c.charCodeAt(0));
  const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// kivtool's command line in the module: its status, and what it wrote to
// standard error, the fixed names put back as the person knows the files.
function run(args, names) {
  const bytes = encoder.encode(args.map((arg) => arg + "\0").join(""));
  const at = kivtool._malloc(bytes.length);
  kivtool.HEAPU8.set(bytes, at);
  const status = kivtool._kiveu_web_run(at, args.length, 0);
  kivtool._free(at);
  const errors = kivtool.HEAPU8.subarray(kivtool._kiveu_web_errors(), kivtool._kiveu_web_errors() +
      kivtool._kiveu_web_errors_size());
  let said = decoder.decode(errors).split("\n").filter((line) => line !== "")
      .map((line) => line.replace(/^kivtool: /, "")).join("\n");
  for (const [fixed, name] of Object.entries(names || {})) said = said.split(fixed).join(name);
  return {status: status, said: said};
}

// The last run's standard output: a view of the module's memory, valid
// until the next run.
function output() {
  return kivtool.HEAPU8.subarray(kivtool._kiveu_web_output(), kivtool._kiveu_web_output() +
      kivtool._kiveu_web_output_size());
}

function outputText() {
  return decoder.decode(output());
}

function namesOf() {
  return {[DATABASE]: opened ? opened.name : DATABASE};
}

function check() {
  const checked = run(["check", "--json", DATABASE], namesOf());
  try {
    return JSON.parse(outputText());
  } catch (notJson) {
    throw new Error(checked.said || "kivtool check gave no verdict");
  } finally {
    kivtool._kiveu_web_release();
  }
}

// The image as the module's file, walked, indexed and checked.
function take(image, name) {
  kivtool.FS.writeFile(DATABASE, image);
  const offsets = model.walkEntries(image);
  opened = Object.assign(opened && opened.name === name ? opened : {name: name, filter: "", sortKey: "index",
                                                                     down: false, edited: false},
                         {image: image, offsets: offsets, keys: model.keysOf(image, offsets), order: null});
  reorder();
}

function reorder() {
  const plain = opened.filter.trim() === "" && opened.sortKey === "index" && !opened.down;
  opened.order = plain ? null : model.viewOrder(opened.image, opened.offsets, opened.keys, opened.filter,
                                                opened.sortKey, opened.down);
}

function shownCount() {
  return opened.order ? opened.order.length : opened.offsets.length;
}

function warnedOf(verdict) {
  const warned = new Set();
  for (const warning of verdict.warnings || []) {
    for (const example of warning.first || []) warned.add(example.entry);
  }
  return warned;
}

function summary() {
  return {name: opened.name, header: model.headerText(opened.image), count: opened.offsets.length,
          shown: shownCount()};
}

// An image from what was opened: a SIF image as it is, kivtool JSON built.
function imageOf(bytes, name, base) {
  if (model.fileKind(bytes) !== "json") return bytes;
  const json = base + ".json";
  kivtool.FS.writeFile(json, bytes);
  const built = run(["build", json, "-o", base + ".sif", "--force"], {[json]: name});
  kivtool.FS.unlink(json);
  kivtool._kiveu_web_release();
  if (built.status !== 0) throw new Error(built.said);
  return kivtool.FS.readFile(base + ".sif");
}

function open(request) {
  const name = model.shownName(request.name);
  const image = imageOf(new Uint8Array(request.bytes), name, "opening");
  opened = null;
  take(image, name);
  // The first rows go with the word that the entries are walked, so that
  // the page shows them while check runs.
  postMessage({type: "listed", summary: summary(), rows: rows({start: 0, count: request.rows, all: request.all})});
  kivtool.FS.writeFile(ORIGINAL, image);
  opened.verdict = check();
  opened.warned = warnedOf(opened.verdict);
  return {summary: summary(), verdict: opened.verdict, text: model.verdictText(opened.verdict)};
}

// Rows `start` to `start + count` of the view, as the table shows them.
function rows(request) {
  const columns = request.all ? model.COLUMNS : model.TABLE_COLUMNS;
  const shown = [];
  const end = Math.min(shownCount(), request.start + request.count);
  for (let at = Math.max(0, request.start); at < end; ++at) {
    const index = opened.order ? opened.order[at] : at;
    const entry = model.entryAt(opened.image, opened.offsets, index);
    shown.push({index: index, warned: opened.warned ? opened.warned.has(index) : false,
                cells: columns.map((column) => model.cellText(column, entry[column]))});
  }
  return {columns: columns, rows: shown, shown: shownCount(), count: opened.offsets.length};
}

function view(request) {
  opened.filter = String(request.filter || "");
  opened.sortKey = request.sortKey || "index";
  opened.down = Boolean(request.down);
  reorder();
  return {shown: shownCount(), count: opened.offsets.length};
}

// Where entry `index` is in the view as it is ordered now, or -1.
function place(request) {
  if (!opened.order) return {at: request.index < opened.offsets.length ? request.index : -1};
  return {at: opened.order.indexOf(request.index)};
}

function entry(request) {
  if (!(request.index >= 0 && request.index < opened.offsets.length)) throw new Error("no entry " + request.index);
  const why = model.whyNotEditable(opened.image, opened.offsets, request.index);
  const found = model.entryAt(opened.image, opened.offsets, request.index);
  const fields = {};
  for (const column of model.COLUMNS.slice(3)) fields[column] = model.cellText(column, found[column]);
  return {index: request.index, fields: fields, why: why};
}

function lookup(request) {
  const looked = run(["lookup", "--json", DATABASE, String(request.key).trim()], namesOf());
  const text = looked.status === 0 ? outputText() : "";
  kivtool._kiveu_web_release();
  if (looked.status !== 0) return {found: false, said: looked.said};
  // A bitmap is read from its digits: it may pass what a number holds exactly.
  const shown = {};
  for (const [field, value] of Object.entries(JSON.parse(text))) {
    const digits = field.endsWith("Bitmap") ? new RegExp('"' + field + '": (-?[0-9]+)').exec(text) : null;
    shown[field] = digits ? model.cellText(field, BigInt(digits[1])) : model.cellText(field, value);
  }
  return {found: true, record: shown};
}

// One entry as build makes it from the values typed: build's refusal, in
// its words, names "the edited entry".
function builtEntry(values) {
  kivtool.FS.writeFile("edit.json", model.entryJson(values));
  const built = run(["build", "edit.json", "-o", "edit.sif", "--force"], {"edit.json": "the edited entry"});
  kivtool._kiveu_web_release();
  if (built.status !== 0) throw new Error(built.said.replace(/the edited entry: entry 0 \(line 1\), /, "the " +
      "edited entry: "));
  return kivtool.FS.readFile("edit.sif");
}

// After a change: the new image taken, checked, and compared with the
// image as opened.
function changed(image, said) {
  take(image, opened.name);
  opened.edited = true;
  opened.verdict = check();
  opened.warned = warnedOf(opened.verdict);
  const compared = run(["diff", ORIGINAL, DATABASE], Object.assign({[ORIGINAL]: "the database as opened"},
                                                                    namesOf()));
  const changes = compared.status === 0 ? "nothing a lookup would see" : outputText() || compared.said;
  kivtool._kiveu_web_release();
  return {summary: summary(), verdict: opened.verdict, text: model.verdictText(opened.verdict), said: said,
          changes: changes};
}

// Changes keep every other entry byte for byte only where the walk reaches
// every byte: never in an image with a fault.
function refuseChangesToAFaultyImage() {
  if (opened.verdict && opened.verdict.fault) {
    throw new Error("the image has a fault, so a change could lose what lies after it: mend it with kivtool first");
  }
}

function edit(request) {
  refuseChangesToAFaultyImage();
  const why = model.whyNotEditable(opened.image, opened.offsets, request.index);
  if (why) throw new Error(why);
  const values = Object.assign({}, request.values);
  const built = builtEntry(values);
  return changed(model.withEntryChanged(opened.image, opened.offsets, request.index, built),
                 "entry " + request.index + " changed");
}

function remove(request) {
  refuseChangesToAFaultyImage();
  const why = model.whyNotEditable(opened.image, opened.offsets, request.index);
  if (why) throw new Error(why);
  return changed(model.withEntryRemoved(opened.image, opened.offsets, request.index),
                 "entry " + request.index + " removed");
}

function add() {
  refuseChangesToAFaultyImage();
  const why = model.whyNoEntryCanBeAdded(opened.image, opened.offsets);
  if (why) throw new Error("no entry can be added: " + why);
  const key = model.nextKey(opened.keys);
  if (key === null) throw new Error("no entry can be added: the highest key is 2147483647, the largest there is");
  const index = opened.offsets.length;
  const answer = changed(model.withEntryAdded(opened.image, builtEntry({key: String(key)})),
                         "entry " + index + " added with key " + key);
  answer.selected = index;
  return answer;
}

function download(request) {
  if (request.kind === "sif") {
    const bytes = opened.image.slice();
    return {bytes: bytes, transfer: [bytes.buffer]};
  }
  const dumped = run(["dump", "--json", DATABASE], namesOf());
  if (dumped.status !== 0) {
    kivtool._kiveu_web_release();
    throw new Error(dumped.said || "the JSON could not be made");
  }
  const bytes = output().slice();
  kivtool._kiveu_web_release();
  return {bytes: bytes, transfer: [bytes.buffer]};
}

function compare(request) {
  const name = model.shownName(request.name);
  const other = imageOf(new Uint8Array(request.bytes), name, "other");
  kivtool.FS.writeFile("other.sif", other);
  const compared = run(["diff", DATABASE, "other.sif"], Object.assign({"other.sif": name}, namesOf()));
  const text = compared.status === 0 ? "every lookup answers the same" : outputText() || compared.said;
  kivtool._kiveu_web_release();
  kivtool.FS.unlink("other.sif");
  return {text: text};
}

const operations = {open, rows, view, place, entry, lookup, edit, remove, add, download, compare};

const ready = moduleBinary()
    .then((binary) => createKiveuWeb({wasmBinary: binary}))
    .then((module) => {
      kivtool = module;
      kivtool.FS.mkdir(FOLDER);
      kivtool.FS.chdir(FOLDER);
      postMessage({type: "ready"});
    }, (failure) => postMessage({type: "failed", error: "the page's module did not load: " + failure}));

self.onmessage = (event) => {
  const request = event.data;
  ready.then(() => {
    let answer;
    try {
      if (!opened && request.op !== "open") throw new Error("no database is open");
      answer = operations[request.op](request);
    } catch (failure) {
      postMessage({id: request.id, error: failure && failure.message ? failure.message : String(failure)});
      return;
    }
    const transfer = answer.transfer || [];
    delete answer.transfer;
    postMessage(Object.assign({id: request.id}, answer), transfer);
  });
};
