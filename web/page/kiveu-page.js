// The page: a SIF database (or kivtool JSON) opened from a file, a drop or
// ?file=, checked, listed and looked up through kivtool's own code in
// kiveu-web.js. Every text the file holds or kivtool says is shown through
// textContent, never as HTML.
"use strict";

(function () {
  const TABLE_COLUMNS = ["index", "offset", "length", "key", "productIdentifier", "productRevision",
                         "seatNumber", "expirationType", "expirationValue"];
  const $ = (id) => document.getElementById(id);
  let kivtool = null;   // the module
  let opened = null;    // {name, image: Uint8Array, entries: [...], verdict}
  let sortKey = "index";
  let sortDown = false;

  // Runs kivtool with `args`, standard input reading `input` (a Uint8Array) if
  // given, in the folder /files of the module's memory: {status, out, err}.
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

  // kivtool's JSON, its integers exact: a bitmap is a 64-bit value, past
  // what a JavaScript number holds exactly, so long integers become BigInt.
  function parseExact(text) {
    const quoted = text.replace(/([:\[,]\s*)(-?[0-9]{16,})(?=\s*[,}\]])/g, '$1"$2"');
    return JSON.parse(quoted, (key, value) => typeof value === "string" && /^-?[0-9]+$/.test(value) ?
        BigInt(value) : value);
  }

  function say(text, isError) {
    $("message").textContent = text;
    $("message").className = isError ? "error" : "";
  }

  // kivtool's messages without the program's prefix, one per line.
  function messageOf(result) {
    return result.err.split("\n").filter((line) => line !== "").map((line) => line.replace(/^kivtool: /, "")).join("\n");
  }

  function isSif(bytes) {
    const magic = "Tarvo KIV SIF";
    if (bytes.length < magic.length) return false;
    for (let i = 0; i < magic.length; ++i) {
      if (bytes[i] !== magic.charCodeAt(i)) return false;
    }
    return true;
  }

  function looksLikeJson(bytes) {
    for (const byte of bytes) {
      if (byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09 || byte === 0xef || byte === 0xbb ||
          byte === 0xbf) continue;
      return byte === 0x5b || byte === 0x7b;  // [ or {
    }
    return false;
  }

  // A name for the module's file system: the file's own, without folders.
  function fileName(name) {
    const base = String(name).split(/[\\/]/).pop().replace(/\0/g, "");
    return base === "" || base === "." || base === ".." ? "database" : base;
  }

  // Opens `bytes` named `name`: a SIF image as it is, kivtool JSON through
  // kivtool build. What the page showed stays until a file opens.
  function open(name, bytes) {
    const shown = fileName(name);
    let image = bytes;
    kivtool.FS.writeFile("/files/" + shown, bytes);
    if (!isSif(bytes) && looksLikeJson(bytes)) {
      const built = run(["build", shown, "-o", "/built.sif", "--force"]);
      if (built.status !== 0) {
        say(messageOf(built), true);
        return false;
      }
      image = kivtool.FS.readFile("/built.sif");
      kivtool.FS.writeFile("/files/" + shown, image);
    }
    const checked = run(["check", "--json", shown]);
    let verdict;
    try {
      verdict = JSON.parse(checked.out);
    } catch (notJson) {
      say(messageOf(checked) || "kivtool check gave no verdict", true);
      return false;
    }
    const dumped = run(["dump", "--json", shown]);
    let entries = [];
    try {
      entries = parseExact(dumped.out);
    } catch (cut) {
      entries = [];
    }
    opened = {name: shown, image: image, original: image, entries: entries, verdict: verdict, selected: null};
    kivtool.FS.writeFile("/original.sif", image);
    say("");
    showSummary();
    showTable();
    showEditor();
    $("changes").textContent = "";
    $("edit-message").textContent = "";
    $("differences").textContent = "";
    $("edit").hidden = false;
    $("compare").hidden = false;
    $("lookup").hidden = false;
    $("lookup-result").textContent = "";
    $("lookup-record").tBodies[0].replaceChildren();
    return true;
  }

  function showSummary() {
    const {verdict, image, name} = opened;
    $("summary").hidden = false;
    $("name").textContent = name;
    const verdictText = $("verdict");
    if (verdict.sound) {
      verdictText.textContent = "sound, " + verdict.entries + (verdict.entries === 1 ? " entry, " : " entries, ") +
          verdict.warningCount + (verdict.warningCount === 1 ? " warning" : " warnings");
      verdictText.className = "sound";
    } else if (verdict.fault) {
      const fault = verdict.fault;
      verdictText.textContent = "byte " + fault.offset + (fault.entry === null || fault.entry === undefined ? "" :
          ", entry " + fault.entry) + ": " + fault.message + " (every lookup answers " + fault.resultName + " (" +
          fault.everyLookupAnswers + "))";
      verdictText.className = "fault";
    } else {
      verdictText.textContent = "not sound: " + verdict.warningCount + " warnings, which --strict refuses";
      verdictText.className = "fault";
    }
    const list = $("warnings");
    list.replaceChildren();
    for (const warning of verdict.warnings) {
      const item = document.createElement("li");
      item.textContent = warning.message;
      // Each of the first entries as check names them, a link to its row.
      for (const example of warning.first || []) {
        const link = document.createElement("a");
        link.href = "#entry-" + example.entry;
        link.textContent = "entry " + example.entry + " (byte " + example.offset + ") " + example.detail;
        link.addEventListener("click", (event) => {
          event.preventDefault();
          showEntry(example.entry);
        });
        item.append(document.createTextNode("; "), link);
      }
      list.append(item);
    }
    let magic = "";
    for (let i = 0; i < Math.min(16, image.length); ++i) {
      magic += image[i] >= 0x20 && image[i] < 0x7f ? String.fromCharCode(image[i]) : ".";
    }
    const view = new DataView(image.buffer, image.byteOffset, image.byteLength);
    const words = image.length >= 28 ? [16, 20, 24].map((at) => view.getInt32(at, true)).join(".") : "none";
    $("header").textContent = image.length + " bytes; magic \"" + magic.trimEnd() + "\"; format words " + words;
  }

  function columns() {
    if (!$("all-fields").checked || opened.entries.length === 0) return TABLE_COLUMNS;
    return Object.keys(opened.entries[0]);
  }

  function cellText(column, value) {
    if (column.endsWith("Bitmap") && (typeof value === "number" || typeof value === "bigint")) {
      // A bitmap's stored bits as the 64-bit value kivtool's table shows.
      return "0x" + BigInt.asUintN(64, BigInt(value)).toString(16).padStart(16, "0");
    }
    return String(value);
  }

  function showTable() {
    $("entries").hidden = false;
    const shownColumns = columns();
    const head = document.createElement("tr");
    for (const column of shownColumns) {
      const cell = document.createElement("th");
      cell.textContent = column + (column === sortKey ? (sortDown ? " ▼" : " ▲") : "");
      cell.addEventListener("click", () => {
        sortDown = sortKey === column ? !sortDown : false;
        sortKey = column;
        showTable();
      });
      head.append(cell);
    }
    $("table").tHead.replaceChildren(head);
    const filter = $("filter").value.trim();
    const warned = new Set();
    for (const warning of opened.verdict.warnings) {
      for (const example of warning.first || []) warned.add(example.entry);
    }
    const rows = opened.entries.filter((entry) => filter === "" || String(entry.key).includes(filter));
    // Numbers and BigInts compare with < and > alike.
    rows.sort((a, b) => (a[sortKey] < b[sortKey] ? -1 : a[sortKey] > b[sortKey] ? 1 : 0) * (sortDown ? -1 : 1));
    const body = document.createDocumentFragment();
    for (const entry of rows) {
      const row = document.createElement("tr");
      row.id = "entry-" + entry.index;
      if (warned.has(entry.index)) row.classList.add("warned");
      if (entry.index === opened.selected) row.classList.add("selected");
      row.addEventListener("click", () => {
        opened.selected = entry.index;
        showTable();
        showEditor();
      });
      for (const column of shownColumns) {
        const cell = document.createElement("td");
        cell.textContent = cellText(column, entry[column]);
        row.append(cell);
      }
      body.append(row);
    }
    $("table").tBodies[0].replaceChildren(body);
    $("shown").textContent = rows.length + " of " + opened.entries.length + " entries";
  }

  function showEntry(index) {
    $("filter").value = "";
    showTable();
    const row = $("entry-" + index);
    if (!row) return;
    for (const other of document.querySelectorAll("tr.target")) other.classList.remove("target");
    row.classList.add("target");
    row.scrollIntoView({block: "center"});
  }

  // What kivInst_getKivProductInfoInMem returns for the key, through
  // kivtool lookup of the image in memory.
  function lookUp(keyText) {
    const result = run(["lookup", "--json", "-", keyText], opened.image);
    const table = $("lookup-record").tBodies[0];
    table.replaceChildren();
    if (result.status !== 0) {
      $("lookup-result").textContent = messageOf(result);
      $("lookup-result").className = "fault";
      return;
    }
    const record = parseExact(result.out);
    $("lookup-result").textContent = "KIV_OK (0): key " + keyText.trim() + " found";
    $("lookup-result").className = "sound";
    for (const [field, value] of Object.entries(record)) {
      const row = document.createElement("tr");
      const name = document.createElement("td");
      name.textContent = field;
      const cell = document.createElement("td");
      cell.textContent = cellText(field, value);
      row.append(name, cell);
      table.append(row);
    }
  }


  // The fields of an entry as build reads them: no index or offset, a
  // bitmap as 0x and its hex digits.
  const NOT_WRITTEN = new Set(["index", "offset"]);
  function editableText(column, value) {
    return column.endsWith("Bitmap") ? cellText(column, value) : String(value);
  }

  function showEditor() {
    const fields = $("edit-fields");
    fields.replaceChildren();
    const entry = opened.entries.find((e) => e.index === opened.selected);
    $("edit-form").hidden = !entry;
    if (!entry) return;
    $("edit-title").textContent = "Entry " + entry.index + " (key " + entry.key + ")";
    for (const [column, value] of Object.entries(entry)) {
      if (NOT_WRITTEN.has(column)) continue;
      const label = document.createElement("label");
      label.textContent = column;
      const input = document.createElement("input");
      input.name = column;
      input.value = editableText(column, value);
      label.append(input);
      fields.append(label);
    }
  }

  // A value as JSON: a decimal integer as a number, anything else as the
  // string typed, which build takes (0x and hex digits) or refuses in its
  // own words.
  function jsonValue(text) {
    const trimmed = text.trim();
    return /^-?[0-9]+$/.test(trimmed) ? trimmed : JSON.stringify(trimmed);
  }

  // kivtool JSON of `entries`, one entry a line, so that build names an
  // entry by its line as the user counts them.
  function entriesJson(entries) {
    const lines = entries.map((entry) => "  {" + Object.entries(entry).filter(([column]) => !NOT_WRITTEN.has(column))
        .map(([column, value]) => JSON.stringify(column) + ": " + String(value))
        .join(", ") + "}");
    return "[\n" + lines.join(",\n") + "\n]\n";
  }

  // Builds `entries` (values as JSON text or numbers) into the working
  // image; a refusal leaves the image, the table and the form as they are.
  function rebuild(entries, done) {
    kivtool.FS.writeFile("/edited.json", entriesJson(entries));
    const built = run(["build", "/edited.json", "-o", "/edited.sif", "--force"]);
    if (built.status !== 0) {
      $("edit-message").textContent = messageOf(built).replace(/\/edited\.json/g, "the edited entries");
      $("edit-message").className = "error";
      return false;
    }
    const image = kivtool.FS.readFile("/edited.sif");
    kivtool.FS.writeFile("/files/" + opened.name, image);
    opened.image = image;
    opened.verdict = JSON.parse(run(["check", "--json", opened.name]).out);
    opened.entries = parseExact(run(["dump", "--json", opened.name]).out);
    $("edit-message").textContent = messageOf(built) || done;
    $("edit-message").className = "";
    showSummary();
    showTable();
    showEditor();
    showChanges();
    return true;
  }

  function showChanges() {
    const changes = run(["diff", "/original.sif", opened.name]);
    $("changes").textContent = changes.status === 0 ? "nothing a lookup would see" : changes.out || messageOf(changes);
  }

  function applyEdit() {
    const values = {};
    for (const input of $("edit-fields").querySelectorAll("input")) values[input.name] = jsonValue(input.value);
    const entries = opened.entries.map((entry) => entry.index === opened.selected ? Object.assign({}, entry, values) :
        entry);
    rebuild(entries, "entry " + opened.selected + " changed");
  }

  function removeSelected() {
    const entries = opened.entries.filter((entry) => entry.index !== opened.selected);
    const removed = opened.selected;
    if (rebuild(entries, "entry " + removed + " removed")) {
      opened.selected = null;
      showEditor();
    }
  }

  function addEntry() {
    const highest = opened.entries.reduce((most, entry) => Math.max(most, entry.key), 0);
    const entries = opened.entries.concat([{key: highest + 1}]);
    if (rebuild(entries, "entry " + opened.entries.length + " added with key " + (highest + 1))) {
      opened.selected = opened.entries.length - 1;
      showTable();
      showEditor();
    }
  }

  function download(bytes, name, type) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], {type: type}));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function baseName() {
    return opened.name.replace(/\.(sif|json)$/i, "");
  }

  function compareWith(file) {
    file.arrayBuffer().then((buffer) => {
      const bytes = new Uint8Array(buffer);
      let other = "/other/" + fileName(file.name);
      kivtool.FS.mkdirTree("/other");
      kivtool.FS.writeFile(other, bytes);
      if (!isSif(bytes) && looksLikeJson(bytes)) {
        const built = run(["build", other, "-o", "/other.sif", "--force"]);
        if (built.status !== 0) {
          $("differences").textContent = messageOf(built);
          return;
        }
        other = "/other.sif";
      }
      const compared = run(["diff", opened.name, other]);
      $("differences").textContent = compared.status === 0 ? "every lookup answers the same" :
          compared.out || messageOf(compared);
    }, (failure) => { $("differences").textContent = "cannot read " + file.name + ": " + failure; });
  }

  // The most bytes an image can have: what the library reads.
  const LARGEST_IMAGE = 2147483647;

  // Opens a file the user gave; one larger than any image is refused as
  // kivtool refuses it, before a byte of it is read.
  function readFile(file) {
    if (file.size > LARGEST_IMAGE) {
      say("error: " + fileName(file.name) + " is " + file.size + " bytes, more than the " + LARGEST_IMAGE +
          " a SIF image may have", true);
      return;
    }
    file.arrayBuffer().then((buffer) => openSafely(file.name, new Uint8Array(buffer)),
        (failure) => say("error: cannot read " + fileName(file.name) + ": " + failure.message, true));
  }

  // What the page showed stays when a file cannot even be held.
  function openSafely(name, bytes) {
    try {
      open(name, bytes);
    } catch (failure) {
      say("error: cannot open " + fileName(name) + ": " + (failure && failure.message ? failure.message : failure),
          true);
    }
  }

  function start(module) {
    kivtool = module;
    kivtool.FS.mkdir("/files");
    kivtool.FS.chdir("/files");
    $("file").addEventListener("change", () => {
      if ($("file").files.length > 0) readFile($("file").files[0]);
    });
    const drop = $("open");
    drop.addEventListener("dragover", (event) => { event.preventDefault(); drop.classList.add("over"); });
    drop.addEventListener("dragleave", () => drop.classList.remove("over"));
    drop.addEventListener("drop", (event) => {
      event.preventDefault();
      drop.classList.remove("over");
      if (event.dataTransfer.files.length > 0) readFile(event.dataTransfer.files[0]);
    });
    $("filter").addEventListener("input", showTable);
    $("all-fields").addEventListener("change", showTable);
    $("edit-form").addEventListener("submit", (event) => {
      event.preventDefault();
      applyEdit();
    });
    $("remove").addEventListener("click", removeSelected);
    $("add").addEventListener("click", addEntry);
    $("download-sif").addEventListener("click", () => download(opened.image, baseName() + ".sif",
        "application/octet-stream"));
    $("download-json").addEventListener("click", () => download(run(["dump", "--json", opened.name]).out,
        baseName() + ".json", "application/json"));
    $("other").addEventListener("change", () => {
      if ($("other").files.length > 0) compareWith($("other").files[0]);
    });
    $("lookup-form").addEventListener("submit", (event) => {
      event.preventDefault();
      lookUp($("lookup-key").value);
    });
    document.body.dataset.ready = "true";
    const from = new URLSearchParams(location.search).get("file");
    if (from) {
      fetch(from, {credentials: "same-origin"})
          .then((response) => {
            if (!response.ok) throw new Error("HTTP " + response.status);
            return response.arrayBuffer();
          })
          .then((buffer) => openSafely(decodeURIComponent(from.split("/").pop() || "database"), new Uint8Array(buffer)),
              (failure) => say("cannot open " + from + ": " + failure.message, true));
    }
  }

  createKiveuWeb().then(start, (failure) => say("the page's module did not load: " + failure, true));
})();
