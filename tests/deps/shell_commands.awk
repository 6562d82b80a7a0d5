# Reads shell text and prints, one a line, each word that stands where a
# command is named (the first word of a command, after `if`, `then`, `&&`,
# `|`, `$(`, `env`, ...), and the value of an assignment made there (a
# program kept in a variable, `wine=wine`). Comments, quoted text (but for
# the commands inside "$(...)"), here-documents and redirections are not
# commands. A heuristic for the dependency check, not a shell parser: a word
# it takes wrongly for a command is a harmless extra if it names no program.
BEGIN {
    split("if then else elif do while until ! time exec command env nohup sudo timeout xargs", list, " ")
    for (i in list) prefix[list[i]] = 1
    split("for case select in function", list, " ")
    for (i in list) noncommand[list[i]] = 1
}

function flush(    value) {
    if (word == "") { quotedword = 0; return }
    if (redirect) {
        redirect = 0
    } else if (expect && closing) {
        # a case pattern: "build)" or "-h | --help)"
    } else if (expect) {
        if (!quotedword && word ~ /^[A-Za-z_][A-Za-z0-9_]*=/) {
            value = substr(word, index(word, "=") + 1)
            if (value ~ /^[A-Za-z0-9\/][A-Za-z0-9_.+\/-]*$/ && value ~ /[A-Za-z]/) print value
        } else if (!quotedword && word in prefix) {
        } else if (!quotedword && word in noncommand) {
            expect = 0
        } else if (word ~ /^-/) {
            # an option of a prefix (env -i, command -v)
        } else {
            if (!quotedword && word ~ /^[A-Za-z0-9\/][A-Za-z0-9_.+\/-]*$/ && word ~ /[A-Za-z]/) print word
            expect = 0
        }
    }
    word = ""
    quotedword = 0
}

# Pushes and pops the contexts: "code" (top level, $(...), (...), `...`)
# and "dq" (inside double quotes).
function push(kind) { stack[++depth] = kind }
function pop() { if (depth > 1) --depth }

FNR == 1 { depth = 0; push("code"); expect = 1; word = ""; heredoc = ""; redirect = 0 }

heredoc != "" {
    line = $0
    sub(/^\t+/, "", line)
    if (line == heredoc) heredoc = ""
    next
}

{
    line = $0
    n = length(line)
    pending = ""
    for (i = 1; i <= n; ++i) {
        c = substr(line, i, 1)
        kind = stack[depth]
        if (kind == "dq") {
            if (c == "\\") { ++i; continue }
            if (c == "\"") { pop(); continue }
            if (c == "$" && substr(line, i + 1, 1) == "(") { flush(); push("code"); expect = 1; ++i; continue }
            if (c == "`") { push("bt"); expect = 1; continue }
            continue
        }
        if (kind == "sq") {
            if (c == "'") pop()
            continue
        }
        # code or bt
        closing = 0
        if (c == "\\") {
            if (i == n) { flush(); continue }
            word = word substr(line, i + 1, 1); ++i; continue
        }
        if (c == "'") { push("sq"); quotedword = 1; word = word "'"; continue }
        if (c == "\"") { push("dq"); quotedword = 1; word = word "\""; continue }
        if (c == "#" && word == "") break
        if (c == "$" && substr(line, i + 1, 1) == "{") {
            j = index(substr(line, i), "}")
            word = word (j ? substr(line, i, j) : substr(line, i)); quotedword = 1
            i += j ? j - 1 : n
            continue
        }
        # Arithmetic, $((...)) and ((...)), names variables, not commands.
        if ((c == "$" && substr(line, i + 1, 2) == "((") || (c == "(" && substr(line, i + 1, 1) == "(")) {
            flush()
            parens = 0
            for (i += (c == "$"); i <= n; ++i) {
                d = substr(line, i, 1)
                if (d == "(") ++parens
                else if (d == ")" && --parens == 0) break
            }
            if (c == "(") expect = 1
            continue
        }
        if (c == "$" && substr(line, i + 1, 1) == "(") { flush(); push("code"); expect = 1; ++i; continue }
        if (c == "`") {
            flush()
            if (kind == "bt") pop(); else { push("bt"); expect = 1 }
            continue
        }
        if (c == "<" && substr(line, i, 3) ~ /^<<[^<]/) {
            flush()
            rest = substr(line, i + 2)
            if (match(rest, /^-?[ \t]*['"]?[A-Za-z_][A-Za-z0-9_]*/)) {
                tag = substr(rest, RSTART, RLENGTH)
                gsub(/[-'" \t]/, "", tag)
                pending = tag
                i += 1 + RLENGTH
                sub(/^['"]/, "", rest)
                if (substr(line, i + 1, 1) ~ /['"]/) ++i
                continue
            }
        }
        if ((c == "<" || c == ">") && substr(line, i + 1, 1) == "(") {
            # process substitution: <(command)
            flush(); push("code"); expect = 1; ++i; continue
        }
        if (c == "<" || c == ">") {
            flush()
            while (substr(line, i + 1, 1) ~ /[<>&|]/) ++i
            redirect = 1
            continue
        }
        if (c == ")") {
            closing = 1; flush(); closing = 0
            if (depth > 1) pop()
            expect = 1
            continue
        }
        if (c == "(") { flush(); push("code"); expect = 1; continue }
        if (c == ";" || c == "&" || c == "|" || c == "{" || c == "}") { flush(); expect = 1; continue }
        if (c == " " || c == "\t") { flush(); continue }
        word = word c
    }
    if (stack[depth] == "code" || stack[depth] == "bt") {
        if (substr(line, n, 1) != "\\") { flush(); if (depth == 1) expect = 1 }
    }
    if (pending != "") heredoc = pending
}
