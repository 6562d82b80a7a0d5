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
      entries = JSON.parse(dumped.out);
    } catch (cut) {
      entries = [];
    }
    opened = {name: shown, image: image, entries: entries, verdict: verdict};
    say("");
    showSummary();
    showTable();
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
      for (const example of warning.first || []) {
        const link = document.createElement("a");
        link.href = "#entry-" + example.index;
        link.textContent = " entry " + example.index;
        link.addEventListener("click", (event) => {
          event.preventDefault();
          showEntry(example.index);
        });
        item.append(link);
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
    if (column.endsWith("Bitmap") && typeof value === "number") {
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
      for (const example of warning.first || []) warned.add(example.index);
    }
    const rows = opened.entries.filter((entry) => filter === "" || String(entry.key).includes(filter));
    rows.sort((a, b) => (a[sortKey] < b[sortKey] ? -1 : a[sortKey] > b[sortKey] ? 1 : 0) * (sortDown ? -1 : 1));
    const body = document.createDocumentFragment();
    for (const entry of rows) {
      const row = document.createElement("tr");
      row.id = "entry-" + entry.index;
      if (warned.has(entry.index)) row.className = "warned";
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
    const record = JSON.parse(result.out);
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

  function readFile(file) {
    file.arrayBuffer().then((buffer) => open(file.name, new Uint8Array(buffer)),
        (failure) => say("cannot read " + file.name + ": " + failure, true));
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
          .then((buffer) => open(decodeURIComponent(from.split("/").pop() || "database"), new Uint8Array(buffer)),
              (failure) => say("cannot open " + from + ": " + failure.message, true));
    }
  }

  createKiveuWeb().then(start, (failure) => say("the page's module did not load: " + failure, true));
  window.kiveuPage = {open: (name, bytes) => open(name, bytes)};
})();
