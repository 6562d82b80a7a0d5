// Every package the web tests install from npm runs on the oldest node they
// must run on, Debian 12's: each package.json under NODE_MODULES whose
// engines name node admits FLOOR. (A machine with a newer node than
// Debian's would not show the fault.) The ranges are read as npm reads
// them, for the forms packages use: ">=18", ">= 14", "^18.12 || >=20",
// "6.* || 8.* || >= 10.*", "~16.1", "14 - 20", "*".
//
//   node engines_test.mjs NODE_MODULES FLOOR
import fs from "node:fs";
import path from "node:path";

const [nodeModules, floor] = process.argv.slice(2);

// A version as three numbers; "x", "*" or a missing part as null.
const parts = (text) => {
  const given = text.replace(/^v/, "").split(".");
  return [0, 1, 2].map((i) => (/^\d+$/.test(given[i] ?? "") ? Number(given[i]) : null));
};
const compare = (a, b) => {
  for (let i = 0; i < 3; ++i) if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) - (b[i] ?? 0);
  return 0;
};
// Whether version V (three numbers) meets one comparator: ">=14", "^18.12", "10.*", "*".
const meets = (v, comparator) => {
  const [, op = "", rest] = comparator.match(/^(<=|>=|<|>|=|\^|~)?(.*)$/);
  const bound = parts(rest);
  if (rest === "" || bound[0] === null) return true;
  const given = bound.findIndex((p) => p === null);
  const known = given === -1 ? 3 : given;
  const next = (level) => bound.map((p, i) => (i < level ? p : i === level ? p + 1 : 0));
  switch (op) {
    case ">=": return compare(v, bound) >= 0;
    case ">": return known < 3 ? compare(v, next(known - 1)) >= 0 : compare(v, bound) > 0;
    case "<=": return known < 3 ? compare(v, next(known - 1)) < 0 : compare(v, bound) <= 0;
    case "<": return compare(v, bound) < 0;
    case "^": {
      const level = bound[0] !== 0 || known === 1 ? 0 : bound[1] !== 0 || known === 2 ? 1 : 2;
      return compare(v, bound) >= 0 && compare(v, next(level)) < 0;
    }
    case "~": return compare(v, bound) >= 0 && compare(v, next(known > 1 ? 1 : 0)) < 0;
    default: return known < 3 ? compare(v, bound) >= 0 && compare(v, next(known - 1)) < 0 : compare(v, bound) === 0;
  }
};
const satisfies = (version, range) =>
  range.split("||").some((alternative) =>
    alternative.trim().replace(/(\S+)\s+-\s+(\S+)/, ">=$1 <=$2").replace(/([<>=^~]+)\s+/g, "$1").split(/\s+/).filter(Boolean)
      .every((comparator) => meets(parts(version), comparator)));
const refused = [];
let checked = 0;
const visit = (folder) => {
  for (const entry of fs.readdirSync(folder, {withFileTypes: true})) {
    const child = path.join(folder, entry.name);
    if (!entry.isDirectory()) continue;
    const manifest = path.join(child, "package.json");
    if (fs.existsSync(manifest)) {
      const {name, version, engines} = JSON.parse(fs.readFileSync(manifest, "utf8"));
      if (name && typeof engines?.node === "string") {
        ++checked;
        if (!satisfies(floor, engines.node)) refused.push(`${name}@${version} needs node ${engines.node}`);
      }
    }
    visit(child);
  }
};
visit(nodeModules);
if (checked === 0) throw new Error("no package in " + nodeModules + " names its node");
if (refused.length > 0) {
  console.error(`the web tests' packages that do not run on node ${floor}:\n  ${refused.join("\n  ")}`);
  process.exit(1);
}
console.log(`engines: ${checked} packages run on node ${floor}`);
