# Reads `dpkg-query -W -f='${Package}\t${Architecture}\t${db:Status-Status}\t${Depends}, ${Pre-Depends}\t${Provides}\n'`
# and prints the installed packages that START (a space-separated list of
# names, each with or without :ARCH) pull in, itself included, by their
# dependencies: each as NAME:ARCH and as NAME. NATIVE is dpkg's own
# architecture. A virtual name stands for each installed package providing it.
BEGIN { FS = "\t" }
$3 == "installed" {
    id = $1 ":" $2
    installed[id] = 1
    depends[id] = $4
    n = split($5, provided, /, */)
    for (i = 1; i <= n; ++i) {
        name = provided[i]
        sub(/ .*/, "", name)
        if (name != "") providers[name] = providers[name] " " id
    }
}
# The installed packages a dependency's name stands for, from a package of ARCH.
function resolve(name, arch,    found, at, qualifier) {
    sub(/ .*/, "", name)
    qualifier = ""
    if ((at = index(name, ":")) > 0) { qualifier = substr(name, at + 1); name = substr(name, 1, at - 1) }
    if (qualifier != "" && qualifier != "any") {
        if ((name ":" qualifier) in installed) return name ":" qualifier
    } else {
        if ((name ":" arch) in installed) return name ":" arch
        if ((name ":all") in installed) return name ":all"
        if ((name ":" native) in installed) return name ":" native
    }
    if (providers[name] != "") return substr(providers[name], 2)
    # A package of another architecture (wine32:i386 for the wine of all).
    if (qualifier == "" || qualifier == "any") for (id in installed) if (index(id, name ":") == 1) return id
    return ""
}
function visit(id,    arch, n, groups, i, k, alternatives, j, m, targets, t) {
    if (id in seen || !(id in installed)) return
    seen[id] = 1
    arch = substr(id, index(id, ":") + 1)
    n = split(depends[id], groups, /, */)
    for (i = 1; i <= n; ++i) {
        k = split(groups[i], alternatives, / *\| */)
        for (j = 1; j <= k; ++j) {
            m = split(resolve(alternatives[j], arch), targets, " ")
            for (t = 1; t <= m; ++t) visit(targets[t])
        }
    }
}
END {
    n = split(start, names, " ")
    for (i = 1; i <= n; ++i) {
        m = split(resolve(names[i], native), targets, " ")
        for (t = 1; t <= m; ++t) visit(targets[t])
    }
    for (id in seen) { print id; print substr(id, 1, index(id, ":") - 1) }
}
