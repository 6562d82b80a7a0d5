// The page: a SIF database (or kivtool JSON) opened from a file, a drop or
// ?file=, checked, listed a page of rows at a time, looked up, edited and
// compared through kivtool's own code, which runs in a worker (kiveu-worker.js)
// so that nothing holds up the page. Every text the file holds or kivtool
// says is shown through textContent, never as HTML.
/* global KiveuModel, kiveuWorker */
"use strict";

(function () {
  const model = KiveuModel;
  const $ = (id) => document.getElementById(id);
  const worker = new Worker(URL.createObjectURL(new Blob(["(" + kiveuWorker.toString() + ")()"],
                                                          {type: "text/javascript"})));
  const waiting = new Map();
  let nextId = 1;
  const state = {open: false, first: 0, shown: 0, count: 0, selected: null, sortKey: "index", down: false,
                 sound: false, busy: false};

  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === "ready") {
      document.body.dataset.ready = "true";
      fromAddress();
      return;
    }
    if (message.type === "failed") {
      say(message.error, true);
      return;
    }
    if (message.type === "listed") {
      listed(message.summary, message.rows);
      return;
    }
    const pending = waiting.get(message.id);
    waiting.delete(message.id);
    if (message.error !== undefined) pending.fail(new Error(message.error));
    else pending.done(message);
  };

  // One request to the worker: a promise of its answer.
  function ask(op, fields, transfer) {
    const id = nextId++;
    return new Promise((done, fail) => {
      waiting.set(id, {done, fail});
      worker.postMessage(Object.assign({id: id, op: op}, fields), transfer || []);
    });
  }

  // A failure as the page says it: kivtool's words keep their own "error: ".
  function failureText(failure) {
    const message = failure && failure.message ? failure.message : String(failure);
    return /^(error|warning): /.test(message) ? message : "error: " + message;
  }

  function say(text, isError) {
    $("message").textContent = text;
    $("message").className = isError ? "error" : "";
  }

  const ROWS_PER_PAGE = 25;

  // The first rows, as soon as the entries are walked; the verdict follows.
  function listed(summary, firstRows) {
    state.open = true;
    state.first = 0;
    state.selected = null;
    state.sortKey = "index";
    state.down = false;
    $("filter").value = "";
    $("layout").hidden = false;
    $("name").textContent = summary.name;
    $("opened-name").textContent = summary.name;
    $("header").textContent = summary.header;
    $("verdict").textContent = "checking " + summary.count + (summary.count === 1 ? " entry" : " entries") + "…";
    $("verdict").className = "";
    $("warnings").replaceChildren();
    $("lookup-answer").hidden = true;
    $("changes-box").hidden = true;
    $("differences").hidden = true;
    $("edit-message").textContent = "";
    showEditor(null);
    state.count = summary.count;
    state.shown = summary.shown;
    showRows(undefined, firstRows);
  }

  function showVerdict(answer) {
    const verdict = answer.verdict;
    $("verdict").textContent = answer.text;
    $("verdict").className = verdict.sound ? "sound" : "fault";
    state.sound = !verdict.fault;
    for (const id of ["add", "apply", "remove"]) $(id).disabled = !state.sound;
    const list = $("warnings");
    list.replaceChildren();
    for (const warning of verdict.warnings || []) {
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
  }

  // The rows of the page the table is on, asked of the worker.
  async function showRows(target, given) {
    if (!state.open) return;
    const answer = given || await ask("rows", {start: state.first, count: ROWS_PER_PAGE,
                                               all: $("all-fields").checked});
    state.shown = answer.shown;
    state.count = answer.count;
    const head = document.createElement("tr");
    for (const column of answer.columns) {
      const cell = document.createElement("th");
      cell.textContent = column + (column === state.sortKey ? (state.down ? " ▼" : " ▲") : "");
      cell.addEventListener("click", () => sortBy(column));
      head.append(cell);
    }
    $("table").tHead.replaceChildren(head);
    const body = document.createDocumentFragment();
    for (const shown of answer.rows) {
      const row = document.createElement("tr");
      row.id = "entry-" + shown.index;
      if (shown.warned) row.classList.add("warned");
      if (shown.index === state.selected) row.classList.add("selected");
      if (shown.index === target) row.classList.add("target");
      row.addEventListener("click", () => select(shown.index));
      for (const text of shown.cells) {
        const cell = document.createElement("td");
        cell.textContent = text;
        row.append(cell);
      }
      body.append(row);
    }
    $("table").tBodies[0].replaceChildren(body);
    const last = Math.min(state.first + answer.rows.length, state.shown);
    $("shown").textContent = (state.shown === 0 ? "" : "rows " + (state.first + 1) + "–" + last + " · ") +
        model.countText(state.shown, state.count);
    $("first").disabled = $("previous").disabled = state.first === 0;
    $("next").disabled = $("last").disabled = last >= state.shown;
  }

  function turnTo(first) {
    const lastPage = Math.max(0, Math.floor((state.shown - 1) / ROWS_PER_PAGE) * ROWS_PER_PAGE);
    state.first = Math.max(0, Math.min(first, lastPage));
    showRows();
  }

  async function setView() {
    const answer = await ask("view", {filter: $("filter").value, sortKey: state.sortKey, down: state.down});
    state.shown = answer.shown;
    state.first = 0;
    showRows();
  }

  function sortBy(column) {
    state.down = state.sortKey === column ? !state.down : false;
    state.sortKey = column;
    setView();
  }

  // Entry `index` in the table: the view cleared and turned to its page.
  async function showEntry(index) {
    $("filter").value = "";
    state.sortKey = "index";
    state.down = false;
    await ask("view", {filter: "", sortKey: "index", down: false});
    const {at} = await ask("place", {index: index});
    if (at < 0) return;
    state.first = Math.floor(at / ROWS_PER_PAGE) * ROWS_PER_PAGE;
    await showRows(index);
    const row = $("entry-" + index);
    if (row) row.scrollIntoView({block: "nearest"});
  }

  async function select(index) {
    state.selected = index;
    showRows();
    showEditor(await ask("entry", {index: index}));
  }

  function showEditor(entry) {
    const fields = $("edit-fields");
    fields.replaceChildren();
    $("edit-form").hidden = !entry;
    $("edit-hint").hidden = Boolean(entry);
    if (!entry) return;
    $("edit-title").textContent = "Entry " + entry.index + " (key " + entry.fields.key + ")" +
        (entry.why ? ": " + entry.why : "");
    for (const [column, value] of Object.entries(entry.fields)) {
      const label = document.createElement("label");
      const name = document.createElement("span");
      name.textContent = column;
      const input = document.createElement("input");
      input.name = column;
      input.value = value;
      input.disabled = Boolean(entry.why) || !state.sound;
      label.append(name, input);
      fields.append(label);
    }
    $("apply").disabled = $("remove").disabled = Boolean(entry.why) || !state.sound;
  }

  function editMessage(text, isError) {
    $("edit-message").textContent = text;
    $("edit-message").className = isError ? "error" : "";
  }

  // A change the worker made: the verdict, the rows and what changed.
  async function afterChange(answer, selected) {
    showVerdict(answer);
    state.count = answer.summary.count;
    $("header").textContent = answer.summary.header;
    $("changes").textContent = answer.changes;
    $("changes-box").hidden = false;
    state.selected = selected;
    await setView();
    showEditor(selected === null ? null : await ask("entry", {index: selected}));
    editMessage(answer.said, false);
  }

  // One change at a time: its buttons are off until the page shows it.
  const CHANGE_BUTTONS = ["add", "apply", "remove"];
  async function change(op, fields, selectedAfter) {
    if (state.busy) return;
    state.busy = true;
    const enabled = CHANGE_BUTTONS.map((id) => !$(id).disabled);
    for (const id of CHANGE_BUTTONS) $(id).disabled = true;
    editMessage(op === "add" ? "adding an entry…" : op === "remove" ? "removing entry " + fields.index + "…" :
                "changing entry " + fields.index + "…", false);
    let changed = false;
    try {
      const answer = await ask(op, fields);
      await afterChange(answer, answer.selected !== undefined ? answer.selected : selectedAfter);
      changed = true;
    } catch (refused) {
      editMessage(failureText(refused), true);
    } finally {
      state.busy = false;
      // After a change the verdict and the editor have set them anew.
      if (!changed) CHANGE_BUTTONS.forEach((id, i) => { $(id).disabled = !enabled[i]; });
    }
  }

  function applyEdit() {
    const values = {};
    for (const input of $("edit-fields").querySelectorAll("input")) values[input.name] = input.value;
    change("edit", {index: state.selected, values: values}, state.selected);
  }

  function download(kind) {
    const name = $("name").textContent.replace(/\.(sif|json)$/i, "") + "." + kind;
    ask("download", {kind: kind}).then((answer) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([answer.bytes], {type: kind === "sif" ? "application/octet-stream" :
                                                                                       "application/json"}));
      link.download = name;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, (failure) => editMessage("error: cannot make " + name + ": " + failure.message, true));
  }

  // Opens bytes named `name`; what the page showed stays when they cannot be.
  function openBytes(name, buffer) {
    say("opening " + model.shownName(name) + "…");
    ask("open", {name: name, bytes: buffer, rows: ROWS_PER_PAGE, all: $("all-fields").checked}, [buffer]).then(
        (answer) => {
          say("");
          showVerdict(answer);
        },
        (failure) => say(failureText(failure), true));
  }

  // A file the user gave; one larger than any image is refused as kivtool
  // refuses it, before a byte of it is read.
  function readFile(file) {
    const name = model.shownName(file.name);
    if (file.size > model.LARGEST_IMAGE) {
      say("error: " + name + " is " + file.size + " bytes, more than the " + model.LARGEST_IMAGE +
          " a SIF image may have", true);
      return;
    }
    file.arrayBuffer().then((buffer) => openBytes(file.name, buffer),
        (failure) => say("error: cannot read " + name + ": " + failure.message, true));
  }

  function fromAddress() {
    const given = new URLSearchParams(location.search).get("file");
    if (!given) return;
    const target = model.fileUrl(given, location.href);
    if (target.error) {
      say("error: " + target.error, true);
      return;
    }
    say("opening " + target.name + "…");
    fetch(target.url, {credentials: "same-origin"})
        .then((response) => {
          if (!response.ok) throw new Error("the server answered " + response.status + " " + response.statusText);
          return response.arrayBuffer();
        })
        .then((buffer) => openBytes(target.name, buffer),
            (failure) => say("error: " + model.fetchFailureText(given, failure, location.protocol), true));
  }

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
  $("filter").addEventListener("input", setView);
  $("all-fields").addEventListener("change", () => showRows());
  $("first").addEventListener("click", () => turnTo(0));
  $("previous").addEventListener("click", () => turnTo(state.first - ROWS_PER_PAGE));
  $("next").addEventListener("click", () => turnTo(state.first + ROWS_PER_PAGE));
  $("last").addEventListener("click", () => turnTo(state.shown));
  $("table-box").addEventListener("wheel", (event) => {
    if (event.deltaY === 0 || !state.open) return;
    event.preventDefault();
    turnTo(state.first + Math.sign(event.deltaY) * ROWS_PER_PAGE);
  }, {passive: false});
  $("edit-form").addEventListener("submit", (event) => {
    event.preventDefault();
    applyEdit();
  });
  $("remove").addEventListener("click", () => change("remove", {index: state.selected}, null));
  $("add").addEventListener("click", () => change("add", {}, null));
  $("download-sif").addEventListener("click", () => download("sif"));
  $("download-json").addEventListener("click", () => download("json"));
  $("other").addEventListener("change", () => {
    const file = $("other").files[0];
    if (!file) return;
    file.arrayBuffer().then((buffer) => ask("compare", {name: file.name, bytes: buffer}, [buffer]))
        .then((answer) => answer.text, failureText)
        .then((text) => {
          $("differences").textContent = text;
          $("differences").hidden = false;
        });
  });
  $("lookup-form").addEventListener("submit", (event) => {
    event.preventDefault();
    const key = $("lookup-key").value;
    ask("lookup", {key: key}).then((answer) => {
      $("lookup-answer").hidden = false;
      const table = $("lookup-record").tBodies[0];
      table.replaceChildren();
      $("lookup-result").className = answer.found ? "sound" : "fault";
      $("lookup-result").textContent = answer.found ? "KIV_OK (0): key " + key.trim() + " found" : answer.said;
      for (const [field, value] of Object.entries(answer.record || {})) {
        const row = document.createElement("tr");
        const name = document.createElement("td");
        name.textContent = field;
        const cell = document.createElement("td");
        cell.textContent = value;
        row.append(name, cell);
        table.append(row);
      }
    }, (failure) => say(failureText(failure), true));
  });
})();
