// The page's own logic, apart from any window: where each entry of an image
// lies, its fields, the rows a view shows, edits made in the image's bytes
// so that every other entry stays byte for byte, and the inputs the page
// accepts. The worker, the page and the tests in node use it alike.
"use strict";

(function (exports) {
  const HEADER = 32;
  const FIELDS_SIZE = 94;
  const LARGEST_IMAGE = 2147483647;

  // The stored entry: each field's name, kind and offset in the entry.
  const FIELDS = [
    ["length", "i32", 0], ["key", "i32", 4], ["structureSize", "i32", 8], ["productIdentifier", "i16", 12],
    ["productRevision", "i32", 14], ["productPlatformsControlValue", "i16", 18],
    ["productPlatformsBitmap", "bitmap", 20], ["productLocalesControlValue", "i16", 28],
    ["productLocalesBitmap", "bitmap", 30], ["defaultProductLocaleControlValue", "i16", 38],
    ["defaultProductLocaleBitmap", "bitmap", 40], ["seatNumber", "i32", 48],
    ["productAttributesControlValue", "i16", 52], ["productAttributesBitmap", "bitmap", 54],
    ["deliveryMethodsControlValue", "i16", 62], ["deliveryMethodsBitmap", "bitmap", 64],
    ["expirationType", "i16", 72], ["expirationValue", "i32", 74], ["customerAttributesControlValue", "i16", 78],
    ["customerAttributesBitmap", "bitmap", 80], ["customerIdentifier", "i16", 88], ["oemIdentifier", "i16", 90],
    ["oemRelease", "i16", 92],
  ];
  // dump's columns, in its order: where the entry is, then its stored fields.
  const COLUMNS = ["index", "offset", "length", "key"].concat(FIELDS.slice(2).map((field) => field[0]));
  const TABLE_COLUMNS = ["index", "offset", "length", "key", "productIdentifier", "productRevision", "seatNumber",
                         "expirationType", "expirationValue"];
  const FIELD_AT = new Map(FIELDS.map((field) => [field[0], field]));

  function viewOf(image) {
    return new DataView(image.buffer, image.byteOffset, image.byteLength);
  }

  // The offset of every entry a walk of the image reaches, in image order:
  // the entries dump lists (up to a fault, if there is one).
  function walkEntries(image) {
    const view = viewOf(image);
    let offsets = new Uint32Array(Math.max(16, Math.floor((image.length - HEADER) / FIELDS_SIZE) + 1));
    let count = 0;
    let at = HEADER;
    while (image.length - at > 0) {
      const remaining = image.length - at;
      if (remaining < FIELDS_SIZE) break;  // stray bytes, or an entry cut short: a fault
      const length = view.getInt32(at, true);
      if (length <= 0) break;
      if (count === offsets.length) {
        const grown = new Uint32Array(offsets.length * 2);
        grown.set(offsets);
        offsets = grown;
      }
      offsets[count++] = at;
      if (length >= remaining) break;  // it claims the rest of the image
      at += length;
    }
    return offsets.subarray(0, count);
  }

  function fieldValue(view, entryOffset, field) {
    const at = entryOffset + field[2];
    if (field[1] === "i16") return view.getInt16(at, true);
    if (field[1] === "i32") return view.getInt32(at, true);
    return view.getBigInt64(at, true);
  }

  // One entry as dump --json gives it (a bitmap as its signed 64-bit value).
  function entryAt(image, offsets, index) {
    const view = viewOf(image);
    const offset = offsets[index];
    const entry = {index: index, offset: offset};
    for (const field of FIELDS) entry[field[0]] = fieldValue(view, offset, field);
    return entry;
  }

  function keysOf(image, offsets) {
    const view = viewOf(image);
    const keys = new Int32Array(offsets.length);
    for (let i = 0; i < offsets.length; ++i) keys[i] = view.getInt32(offsets[i] + 4, true);
    return keys;
  }

  // A value as the table shows it: a bitmap as 0x and its 16 hex digits.
  function cellText(column, value) {
    if (column.endsWith("Bitmap")) return "0x" + BigInt.asUintN(64, BigInt(value)).toString(16).padStart(16, "0");
    return String(value);
  }

  // The entries a view shows, by index: those whose key holds `filter`
  // (its digits as typed), in the order of `sortKey`, ties in image order.
  function viewOrder(image, offsets, keys, filter, sortKey, down) {
    const text = String(filter).trim();
    let order = new Uint32Array(offsets.length);
    let count = 0;
    for (let i = 0; i < offsets.length; ++i) {
      if (text === "" || String(keys[i]).includes(text)) order[count++] = i;
    }
    order = order.slice(0, count);
    if (sortKey === "index" || !sortKey) {
      if (down) order.reverse();
      return order;
    }
    const view = viewOf(image);
    let valueOf;
    if (sortKey === "offset") valueOf = (i) => offsets[i];
    else if (sortKey === "key") valueOf = (i) => keys[i];
    else {
      const field = FIELD_AT.get(sortKey);
      if (!field) return order;
      valueOf = (i) => fieldValue(view, offsets[i], field);
    }
    const values = Array.from(order, valueOf);
    const places = Array.from(order.keys());
    places.sort((a, b) => (values[a] < values[b] ? -1 : values[a] > values[b] ? 1 : 0) * (down ? -1 : 1) ||
        order[a] - order[b]);
    return Uint32Array.from(places, (place) => order[place]);
  }

  function countText(shown, total) {
    return shown + " of " + total + (total === 1 ? " entry" : " entries");
  }

  // check --json's verdict in a line, as the page shows it.
  function verdictText(verdict) {
    if (verdict.sound) {
      return "sound, " + verdict.entries + (verdict.entries === 1 ? " entry, " : " entries, ") +
          verdict.warningCount + (verdict.warningCount === 1 ? " warning" : " warnings");
    }
    if (verdict.fault) {
      const fault = verdict.fault;
      return "byte " + fault.offset + (fault.entry === null || fault.entry === undefined ? "" :
          ", entry " + fault.entry) + ": " + fault.message + " (every lookup answers " + fault.resultName + " (" +
          fault.everyLookupAnswers + "))";
    }
    return "not sound: " + verdict.warningCount + " warnings, which --strict refuses";
  }

  // The header as a person reads it: size, magic and format words.
  function headerText(image) {
    let magic = "";
    for (let i = 0; i < Math.min(16, image.length); ++i) {
      magic += image[i] >= 0x20 && image[i] < 0x7f ? String.fromCharCode(image[i]) : ".";
    }
    const view = viewOf(image);
    const words = image.length >= 28 ? [16, 20, 24].map((at) => view.getInt32(at, true)).join(".") : "none";
    return image.length + " bytes; magic \"" + magic.trimEnd() + "\"; format words " + words;
  }

  // "sif" for an image (its magic), "json" for what starts as JSON does
  // (after white space or a byte-order mark), else "other" (opened as an
  // image, which check then describes).
  function fileKind(bytes) {
    const magic = "Tarvo KIV SIF";
    let isSif = bytes.length >= magic.length;
    for (let i = 0; isSif && i < magic.length; ++i) isSif = bytes[i] === magic.charCodeAt(i);
    if (isSif) return "sif";
    for (const byte of bytes) {
      if (byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09 || byte === 0xef || byte === 0xbb ||
          byte === 0xbf) continue;
      return byte === 0x5b || byte === 0x7b ? "json" : "other";  // [ or {
    }
    return "other";
  }

  // A file's name as the page shows it: without folders or NULs.
  function shownName(name) {
    const base = String(name).split(/[\\/]/).pop().replace(/\0/g, "");
    return base === "" || base === "." || base === ".." ? "database" : base;
  }

  // The file ?file= names, as a URL of the page's own origin (a file:
  // page: another file: URL), or why it is refused, with what to do.
  function fileUrl(given, pageUrl) {
    let url;
    try {
      url = new URL(given, pageUrl);
    } catch (bad) {
      return {error: "?file= holds \"" + String(given).slice(0, 80) + "\", which is no address: give the path " +
          "of a database beside the page, e.g. ?file=products.sif"};
    }
    const page = new URL(pageUrl);
    const same = url.protocol === page.protocol && (page.protocol === "file:" || url.origin === page.origin);
    if (!same) {
      return {error: "?file= may only name a file of this page's own site, not " + url.protocol + " " +
          (url.protocol === "data:" || url.protocol === "blob:" ? "contents" : url.host) +
          ": open the file with the picker instead"};
    }
    let name;
    try {
      name = decodeURIComponent(url.pathname.split("/").pop());
    } catch (badEscape) {
      name = url.pathname.split("/").pop();
    }
    return {url: url.href, name: shownName(name || "database")};
  }

  // What to tell someone whose ?file= could not be fetched.
  function fetchFailureText(url, failure, pageProtocol) {
    if (pageProtocol === "file:") {
      return "cannot read " + url + ": a page opened from a file may not read other files unless the browser " +
          "allows it; open the file with the picker, or serve the page (e.g. python3 -m http.server)";
    }
    return "cannot read " + url + ": " + (failure && failure.message ? failure.message : String(failure)) +
        "; check that the file is there and the server gives it";
  }

  // The JSON build reads for one entry: the key and the typed values (a
  // decimal integer as a number, anything else as the text typed, which
  // build reads as hex or refuses in its own words).
  function entryJson(values) {
    const parts = [];
    for (const [column, text] of Object.entries(values)) {
      if (column === "index" || column === "offset" || column === "length") continue;
      const trimmed = String(text).trim();
      parts.push(JSON.stringify(column) + ": " + (/^-?[0-9]+$/.test(trimmed) ? trimmed : JSON.stringify(trimmed)));
    }
    return "[{" + parts.join(", ") + "}]\n";
  }

  function entryLength(image, offsets, index) {
    return viewOf(image).getInt32(offsets[index], true);
  }

  // Why entry `index` cannot be changed in place, or "" when it can: its
  // fields must be its own, not the next entry's start.
  function whyNotEditable(image, offsets, index) {
    if (index < 0 || index >= offsets.length) return "no entry " + index;
    if (entryLength(image, offsets, index) < FIELDS_SIZE) {
      return "entry " + index + " is shorter than its fields, so the next entry starts inside them: " +
          "change it with kivtool";
    }
    return "";
  }

  // The image with entry `index`'s key and fields from `built` (an image of
  // one entry, as build makes it); its length and any padding stay.
  function withEntryChanged(image, offsets, index, built) {
    const changed = image.slice();
    changed.set(built.subarray(HEADER + 4, HEADER + FIELDS_SIZE), offsets[index] + 4);
    return changed;
  }

  // The image without entry `index`: its bytes, padding included, go (the
  // last entry's: all from its start).
  function withEntryRemoved(image, offsets, index) {
    const start = offsets[index];
    const end = index === offsets.length - 1 ? image.length : start + entryLength(image, offsets, index);
    const removed = new Uint8Array(image.length - (end - start));
    removed.set(image.subarray(0, start));
    removed.set(image.subarray(end), start);
    return removed;
  }

  // Why an entry cannot be added at the end, or "".
  function whyNoEntryCanBeAdded(image, offsets) {
    if (offsets.length > 0) {
      const last = offsets.length - 1;
      if (offsets[last] + entryLength(image, offsets, last) !== image.length) {
        return "the last entry's length does not end where the image ends, so an entry added after it would be " +
            "read as part of it: change that length with kivtool first";
      }
    } else if (image.length !== HEADER) {
      return "the image holds bytes after its header that are no entry";
    }
    if (image.length + FIELDS_SIZE > LARGEST_IMAGE) return "the image would pass the largest size, 2147483647 bytes";
    return "";
  }

  // The image with `built`'s one entry after its last.
  function withEntryAdded(image, built) {
    const added = new Uint8Array(image.length + FIELDS_SIZE);
    added.set(image);
    added.set(built.subarray(HEADER, HEADER + FIELDS_SIZE), image.length);
    return added;
  }

  // A key for a new entry: one above the highest, or null when the highest
  // is the largest key.
  function nextKey(keys) {
    let highest = null;
    for (const key of keys) if (highest === null || key > highest) highest = key;
    if (highest === null) return 1;
    return highest === 2147483647 ? null : highest + 1;
  }

  Object.assign(exports, {
    HEADER, FIELDS_SIZE, LARGEST_IMAGE, FIELDS, COLUMNS, TABLE_COLUMNS, walkEntries, entryAt, keysOf, cellText,
    viewOrder, countText, verdictText, headerText, fileKind, shownName, fileUrl, fetchFailureText, entryJson,
    whyNotEditable, withEntryChanged, withEntryRemoved, whyNoEntryCanBeAdded, withEntryAdded, nextKey,
  });
})(typeof module === "object" && module.exports ? module.exports : (self.KiveuModel = {}));
