#!/usr/bin/env python3
"""Writes the man page norvane.1 from the manual docs/norvane.md, so that the two never
differ. It knows the Markdown that the manual uses: headings, paragraphs, code blocks,
tables, lists, definition lists ("`term`" then ": text"), **bold** and `code`.
Usage: man_page.py MANUAL.md OUTPUT.1 VERSION"""
import re
import sys


def escape(text):
    text = text.replace("\\", "\\e")
    text = text.replace("-", "\\-")
    return text


def inline(lines):
    """The roff lines of a block of Markdown lines: a code span or a bold run may go over a
    line break, and a code span inside bold text is bold with it."""
    text = "\n".join(lines)
    out = []
    pos = 0
    for m in re.finditer(r"\*\*((?:`[^`]*`|[^*`])+)\*\*|`([^`]+)`", text):
        out.append(escape(text[pos:m.start()]))
        if m.group(2) is not None:
            out.append("\\fB" + escape(m.group(2)) + "\\fR")
        else:
            out.append("\\fB" + escape(m.group(1).replace("`", "")) + "\\fR")
        pos = m.end()
    out.append(escape(text[pos:]))
    result = []
    for line in "".join(out).split("\n"):
        # A line that starts with a dot or a quote would be a request.
        if line.startswith(".") or line.startswith("'"):
            line = "\\&" + line
        result.append(line)
    return result


def convert(lines, version):
    out = ['.TH NORVANE 1 "" "norvane %s" "User Commands"' % version]
    i = 0
    paragraph = []

    def flush():
        if paragraph:
            out.append(".PP")
            out.extend(inline(paragraph))
            paragraph.clear()

    while i < len(lines):
        line = lines[i].rstrip("\n")
        if line.startswith("# "):
            i += 1
            continue
        if line.startswith("## "):
            flush()
            out.append(".SH " + escape(line[3:].upper()))
        elif line.startswith("### "):
            flush()
            out.append(".SS " + " ".join(inline([line[4:]])))
        elif line.startswith("```"):
            flush()
            out.append(".PP\n.nf\n.RS 2")
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                code = escape(lines[i].rstrip("\n"))
                out.append("\\&" + code)
                i += 1
            out.append(".RE\n.fi")
        elif line.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r"-+", c) for c in cells):
                    rows.append(cells)
                i += 1
            out.append(".PP\n.TS\nallbox;\n" + " ".join("l" for _ in rows[0]) + ".")
            for cells in rows:
                out.append("\t".join("T{\n" + "\n".join(inline([c])) + "\nT}" for c in cells))
            out.append(".TE")
            continue
        elif re.match(r"^(- |\d+\. )", line):
            flush()
            bullet = "\\(bu" if line.startswith("- ") else line.split(" ", 1)[0]
            text = [line.split(" ", 1)[1]]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                text.append(lines[i].strip())
                i += 1
            out.append('.IP "%s" 4' % bullet)
            out.extend(inline(text))
            continue
        elif line.startswith(": "):
            # A definition: the term is the paragraph before.
            term = paragraph[:]
            paragraph.clear()
            out.append(".TP")
            out.extend(inline([" ".join(term)]))
            text = [line[2:]]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                text.append(lines[i].strip())
                i += 1
            out.extend(inline(text))
            continue
        elif not line.strip():
            flush()
        else:
            paragraph.append(line.strip())
        i += 1
    flush()
    return "\n".join(out) + "\n"


def main():
    source, target, version = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(source, encoding="utf-8") as f:
        lines = f.readlines()
    with open(target, "w", encoding="utf-8") as f:
        f.write(convert(lines, version))


if __name__ == "__main__":
    main()
