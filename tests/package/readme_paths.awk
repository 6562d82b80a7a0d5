# Prints each path a Windows README.txt names, one a line: a word with a
# backslash (bin\kiveu.dll, examples\msi\), or a file name with a known
# extension (kiveu.lib). Not options (/i, -o), variables ($PLUGINSDIR\...,
# %TEMP%), nor what a command of the same paragraph writes (after -o, -out
# or /l*v, or the target of copy).
{ sub(/\r$/, "") }
/^$/ { delete made; next }
{
    line = $0
    gsub(/\\\\/, "\\", line)   # a C string's \\ is one backslash
    n = split(line, words, /[ \t"(),;=]+/)
    for (i = 1; i <= n; ++i) {
        word = words[i]
        if (i > 1 && (words[i - 1] == "-o" || words[i - 1] == "-out" || words[i - 1] == "/l*v")) { made[word] = 1; continue }
        if (i > 2 && words[i - 2] == "copy") made[word] = 1
        sub(/[.:]$/, "", word)
        if (word == "" || word ~ /^[$%\/-]/ || word in made) continue
        if (word ~ /\\/ || word ~ /^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)*\.(dll|exe|lib|a|def|h|c|jar|json|sif|nsi|msi|wxs|wixobj|html|txt|md|cmake|sh|log)$/)
            print word
    }
}
