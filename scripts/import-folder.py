#!/usr/bin/env python3
"""Macht aus einem Ordner mit Notizen (.txt und .md) ein Import-Manifest für "tovix --import".

Jede Datei wird ein Dokument: der Titel kommt aus der ersten Überschrift (sonst aus dem Dateinamen),
die Ordner aus dem Verzeichnisbaum, die Tags aus einer Kopfzeile "tags: ..." (Front Matter zwischen
"---"-Zeilen oder als erste Zeile). Markdown wird auf das Textformat von Tovix abgebildet: Absätze,
Überschriften, Listen, fett, kursiv, Code, Trennlinien, Links, Verweise auf andere Notizen des
Ordners, Bilder und Anhänge. Bilder und Anhänge, auf die eine Notiz verweist, kommen mit.

Nur die Standardbibliothek von Python 3 wird gebraucht. Das Format des Manifests beschreibt
doc/import.md.
"""

import argparse
import datetime
import hashlib
import json
import mimetypes
import os
import re
import sys
import urllib.parse
import uuid

NOTE_SUFFIXES = (".md", ".markdown", ".txt")
MARKDOWN_SUFFIXES = (".md", ".markdown")
# Limits of the stored document format; the importer refuses what lies beyond them.
MAX_TITLE_CHARACTERS = 1024
MAX_TAGS = 64
MAX_TAG_LEVELS = 16
MAX_TAG_NAME_CHARACTERS = 1024
MAX_NESTING = 16
MAX_HEADING_LEVEL = 3
MAX_FOLDER_NAME_BYTES = 200


class ImportFailure(Exception):
    """A German message for the user; the run ends with exit code 1."""


def warn(text):
    print("Warnung: " + text, file=sys.stderr)


def timestamp_of(path):
    moment = datetime.datetime.fromtimestamp(os.stat(path).st_mtime, tz=datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (moment.microsecond // 1000)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for piece in iter(lambda: stream.read(1 << 20), b""):
            digest.update(piece)
    return "sha256:" + digest.hexdigest()


# --- Front matter and tags -------------------------------------------------------------------------


def split_tag_list(text):
    text = text.strip()
    if text.startswith("[") and text.endswith("]"):
        text = text[1:-1]
    names = []
    for piece in re.split(r"[,;]", text):
        piece = piece.strip().strip("\"'").strip()
        if piece:
            names.append(piece)
    return names


def tag_path(name, where):
    levels = [level.strip() for level in name.split("/") if level.strip()]
    if len(levels) > MAX_TAG_LEVELS:
        raise ImportFailure("%s: Tag %s hat mehr als %d Ebenen" % (where, name, MAX_TAG_LEVELS))
    for level in levels:
        if len(level) > MAX_TAG_NAME_CHARACTERS:
            raise ImportFailure("%s: Tag-Name länger als %d Zeichen" % (where, MAX_TAG_NAME_CHARACTERS))
    return levels


def read_front_matter(lines):
    """(fields, lines after the front matter). Fields: lower-case key to value; "tags" to a list."""
    fields = {}
    if lines and lines[0].strip() == "---":
        for end in range(1, len(lines)):
            if lines[end].strip() in ("---", "..."):
                key = None
                for line in lines[1:end]:
                    item = re.match(r"^\s*-\s+(.*)$", line)
                    if item and key == "tags":
                        fields["tags"].extend(split_tag_list(item.group(1)))
                        continue
                    pair = re.match(r"^([A-Za-z_][\w-]*)\s*:\s*(.*)$", line)
                    if not pair:
                        continue
                    key = pair.group(1).lower()
                    value = pair.group(2).strip()
                    if key in ("tags", "tag", "schlagworte"):
                        key = "tags"
                        fields["tags"] = split_tag_list(value)
                    else:
                        fields[key] = value.strip("\"'")
                return fields, lines[end + 1:]
        return fields, lines
    if lines:
        single = re.match(r"^\s*(tags|schlagworte)\s*:\s*(.*)$", lines[0], re.IGNORECASE)
        if single:
            fields["tags"] = split_tag_list(single.group(2))
            return fields, lines[1:]
    return fields, lines


# --- Inline formatting -----------------------------------------------------------------------------


class Note:
    """One file of the tree with what its body needs to know of the others."""

    def __init__(self, path, relative, document_uuid, folder):
        self.path = path
        self.relative = relative
        self.uuid = document_uuid
        self.folder = folder


class BodyContext:
    """Resolves the targets of links and images of one note."""

    def __init__(self, note, notes_by_path, blobs):
        self.note = note
        self.notes_by_path = notes_by_path
        self.blobs = blobs
        # Reference definitions ("[name]: target") by their folded name.
        self.references = {}
        self.warned = set()

    def reference(self, name):
        """The target defined for a reference name, or None."""
        return self.references.get(reference_key(name))

    def warn_once(self, text):
        if text not in self.warned:
            self.warned.add(text)
            warn("%s (in %s)" % (text, self.note.relative))

    def local_file(self, target):
        if re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", target) or target.startswith("//") or target.startswith("#"):
            return None
        plain = urllib.parse.unquote(target.split("#", 1)[0].split("?", 1)[0])
        if not plain:
            return None
        path = os.path.normpath(os.path.join(os.path.dirname(self.note.path), plain))
        return path

    def note_at(self, path):
        return self.notes_by_path.get(os.path.normcase(os.path.realpath(path)))

    def embed(self, path, kind, label):
        """The members of an image or attachment for the file at `path`, or None when it is missing."""
        if not os.path.isfile(path):
            warn("%s nicht gefunden: %s (in %s)" % ("Bild" if kind == "image" else "Anhang", path,
                                                    self.note.relative))
            return None
        blob = self.blobs.add(path)
        mime = mimetypes.guess_type(path)[0] or "application/octet-stream"
        members = {"type": kind, "blob": blob, "filename": os.path.basename(path), "mime_type": mime}
        if kind == "image":
            if label:
                members["alt"] = label
        else:
            members["size"] = os.path.getsize(path)
        return members


def reference_key(name):
    """Reference names match ignoring case and runs of white space."""
    return " ".join(name.split()).casefold()


def reference_after(text, close, label, context):
    """(target, index after it) for a reference "[name]", "[]" or a bare "[label]" ending at `close`;
    None when the text there is no reference. An undefined name is warned about: it stays text."""
    after = close + 1
    if text.startswith("[", after):
        end = find_closing_bracket(text, after)
        if end < 0:
            return None
        name = text[after + 1:end] or label
        target = context.reference(name)
        if target is None:
            context.warn_once("Verweis [%s] ohne Definition bleibt Text" % name)
            return None
        return target, end + 1
    target = context.reference(label)
    return (target, after) if target is not None and label.strip() else None


def text_run(text, style):
    run = {"type": "text", "text": text}
    for flag in ("bold", "italic", "code"):
        if style.get(flag):
            run[flag] = True
    return run


def styled(run, style):
    for flag in ("bold", "italic", "code"):
        if style.get(flag):
            run[flag] = True
    return run


def find_closing_bracket(text, start):
    """The index of the "]" that closes the "[" at `start`, or -1."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c == "\\":
            i += 2
            continue
        if c == "[":
            depth += 1
        elif c == "]":
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return -1


def find_link_target(text, start):
    """(target, index after ")") for the "(" at `start`, or None."""
    if start >= len(text) or text[start] != "(":
        return None
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                inner = text[start + 1:i].strip()
                title = re.match(r'^(\S+)\s+(".*"|\'.*\')$', inner)
                if title:
                    inner = title.group(1)
                if inner.startswith("<") and inner.endswith(">"):
                    inner = inner[1:-1]
                return inner, i + 1
    return None


def is_word_character(c):
    return c.isalnum()


def find_emphasis_end(text, start, marker):
    """The index of the closing `marker` for one opened just before `start`, or -1."""
    i = start
    while i < len(text):
        if text[i] == "\\":
            i += 2
            continue
        if text[i] == "`":
            end = text.find("`", i + 1)
            i = end + 1 if end > 0 else i + 1
            continue
        if text.startswith(marker, i) and i > start and not text[i - 1].isspace():
            after = i + len(marker)
            doubled = len(marker) == 1 and after < len(text) and text[after] == marker
            word_follows = marker[0] == "_" and after < len(text) and is_word_character(text[after])
            if not doubled and not word_follows:
                return i
            if doubled:
                i = after + 1
                continue
        i += 1
    return -1


def inline_runs(text, style, context):
    """The runs of one piece of Markdown text with the formatting `style` around it."""
    runs = []
    plain = []

    def flush():
        if plain:
            runs.append(text_run("".join(plain), style))
            plain.clear()

    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text) and not text[i + 1].isalnum():
            plain.append(text[i + 1])
            i += 2
            continue
        if c == "`":
            ticks = len(text[i:]) - len(text[i:].lstrip("`"))
            end = text.find("`" * ticks, i + ticks)
            if end > 0:
                flush()
                code = text[i + ticks:end].strip(" ") or text[i + ticks:end]
                runs.append(text_run(code, dict(style, code=True)))
                i = end + ticks
                continue
        if c == "<":
            auto = re.match(r"<((?:https?|ftp|mailto):[^\s<>]+)>", text[i:])
            if auto:
                flush()
                runs.append(styled({"type": "link", "text": auto.group(1), "url": auto.group(1)}, style))
                i += auto.end()
                continue
            tag = HTML_TAG.match(text, i)
            if tag:
                context.warn_once("HTML bleibt als Text: %s" % tag.group(0)[:40])
        if c == "!" and text.startswith("[", i + 1):
            close = find_closing_bracket(text, i + 1)
            target = find_link_target(text, close + 1) if close > 0 else None
            if close > 0 and not target:
                target = reference_after(text, close, text[i + 2:close], context)
            if target:
                flush()
                label = text[i + 2:close]
                path = context.local_file(target[0])
                embedded = context.embed(path, "image", label) if path else None
                if embedded:
                    runs.append(embedded)
                else:
                    runs.append(styled({"type": "link", "text": label or target[0], "url": target[0]}, style))
                i = target[1]
                continue
        if c == "[":
            close = find_closing_bracket(text, i)
            target = find_link_target(text, close + 1) if close > 0 else None
            if close > 0 and not target:
                target = reference_after(text, close, text[i + 1:close], context)
            if target:
                flush()
                runs.extend(link_runs(text[i + 1:close], target[0], style, context))
                i = target[1]
                continue
        if c in "*_":
            marker = c * 2 if text.startswith(c * 2, i) else c
            opens = i + len(marker) < len(text) and not text[i + len(marker)].isspace()
            if c == "_" and i > 0 and is_word_character(text[i - 1]):
                opens = False
            end = find_emphasis_end(text, i + len(marker), marker) if opens else -1
            if end > 0:
                flush()
                flag = "bold" if len(marker) == 2 else "italic"
                runs.extend(inline_runs(text[i + len(marker):end], dict(style, **{flag: True}), context))
                i = end + len(marker)
                continue
            # An unclosed pair stays text as a whole rather than opening a single marker.
            plain.append(marker)
            i += len(marker)
            continue
        plain.append(c)
        i += 1
    flush()
    return runs


def link_runs(label, target, style, context):
    """A link to the web, to another note of the tree (a document link) or to a file (an attachment)."""
    path = context.local_file(target)
    if path is not None:
        note = context.note_at(path)
        if note is not None:
            words = plain_text(inline_runs(label, {}, context)) or note.relative
            # An empty database names this database: the importer fills in the new one's UUID.
            return [styled({"type": "documentlink", "text": words, "database": "", "document": note.uuid}, style)]
        if os.path.isfile(path):
            embedded = context.embed(path, "attachment", label)
            if embedded:
                return [embedded]
    runs = []
    for run in inline_runs(label, style, context):
        if run["type"] == "text":
            run = dict(run, type="link", url=target)
        runs.append(run)
    return runs or [styled({"type": "link", "text": target, "url": target}, style)]


def plain_text(runs):
    return "".join(run.get("text", "") for run in runs)


# --- Blocks ----------------------------------------------------------------------------------------

LIST_ITEM = re.compile(r"^( *)([-*+]|\d{1,9}[.)])[ \t]+(.*)$")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})[ \t]*([^`\s]*)")
SEPARATOR = re.compile(r"^ {0,3}([-*_])([ \t]*\1){2,}[ \t]*$")
REFERENCE_DEFINITION = re.compile(r"""^ {0,3}\[([^\]]+)\]:[ \t]*(<[^>]*>|\S+)(?:[ \t]+("[^"]*"|'[^']*'|\([^)]*\)))?[ \t]*$""")
HTML_TAG = re.compile(r"</?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?/?>")
HTML_COMMENT_START = "<!--"
HTML_COMMENT_END = "-->"


def without_comments_and_definitions(lines, context):
    """The lines without HTML comments (they are never shown, also across lines) and without reference
    definitions, which go into the context. Code blocks are kept as they are."""
    kept = []
    fence = None
    in_comment = False
    for line in lines:
        if fence is None and not in_comment:
            opened = FENCE.match(line)
            if opened:
                fence = opened.group(1)
                kept.append(line)
                continue
        elif fence is not None:
            if line.strip().startswith(fence):
                fence = None
            kept.append(line)
            continue
        rest = line
        shown = []
        while rest:
            if in_comment:
                end = rest.find(HTML_COMMENT_END)
                if end < 0:
                    rest = ""
                    break
                rest = rest[end + len(HTML_COMMENT_END):]
                in_comment = False
                continue
            start = rest.find(HTML_COMMENT_START)
            if start < 0:
                shown.append(rest)
                break
            shown.append(rest[:start])
            rest = rest[start + len(HTML_COMMENT_START):]
            in_comment = True
        text = "".join(shown)
        if shown and line.strip() and not text.strip():
            # A line that held only a comment is gone, not a blank line that would end a paragraph.
            continue
        if in_comment and not text.strip():
            continue
        definition = REFERENCE_DEFINITION.match(text)
        if definition:
            target = definition.group(2)
            if target.startswith("<") and target.endswith(">"):
                target = target[1:-1]
            context.references.setdefault(reference_key(definition.group(1)), target)
            continue
        kept.append(text)
    return kept


def readable_title(text):
    """The title as a reader sees it: HTML tags taken out; empty when nothing but markup is left
    (a table border, a rule of punctuation)."""
    text = " ".join(HTML_TAG.sub(" ", text).split())
    return text if any(c.isalnum() for c in text) else ""


def paragraph_block(lines, context):
    """A paragraph of lines joined by blanks; a line ending in two blanks or a backslash breaks."""
    runs = []
    for number, line in enumerate(lines):
        hard_break = line.endswith("  ") or line.endswith("\\")
        content = line.rstrip("\\").strip() if line.endswith("\\") else line.strip()
        runs.extend(inline_runs(content, {}, context))
        if number < len(lines) - 1:
            runs.append({"type": "linebreak"} if hard_break else text_run(" ", {}))
    return paragraph_of_runs(runs)


def paragraph_of_runs(runs):
    merged = []
    for run in runs:
        previous = merged[-1] if merged else None
        if (previous and previous["type"] == "text" and run["type"] == "text" and
                {k: v for k, v in previous.items() if k != "text"} == {k: v for k, v in run.items() if k != "text"}):
            previous["text"] += run["text"]
        else:
            merged.append(dict(run))
    # An image or attachment alone in its paragraph stands as a block of its own.
    if len(merged) == 1 and merged[0]["type"] in ("image", "attachment"):
        return merged[0]
    return {"type": "paragraph", "runs": merged}


def markdown_blocks(lines, context, depth=0):
    blocks = []
    i = 0
    paragraph = []

    def end_paragraph():
        if paragraph:
            blocks.append(paragraph_block(paragraph, context))
            paragraph.clear()

    while i < len(lines):
        line = lines[i].rstrip("\n")
        if not line.strip():
            end_paragraph()
            i += 1
            continue
        fence = FENCE.match(line)
        if fence:
            end_paragraph()
            marker = fence.group(1)
            code = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(marker):
                code.append(lines[i].rstrip("\n"))
                i += 1
            i += 1
            block = {"type": "code", "text": "\n".join(code)}
            if fence.group(2):
                block["language"] = fence.group(2)
            blocks.append(block)
            continue
        heading = HEADING.match(line)
        if heading:
            end_paragraph()
            level = min(len(heading.group(1)), MAX_HEADING_LEVEL)
            blocks.append({"type": "heading", "level": level, "runs": inline_runs(heading.group(2), {}, context)})
            i += 1
            continue
        underline = UNDERLINE.match(line)
        if underline and paragraph:
            level = 1 if underline.group(1)[0] == "=" else 2
            text = " ".join(piece.strip() for piece in paragraph)
            paragraph.clear()
            blocks.append({"type": "heading", "level": level, "runs": inline_runs(text, {}, context)})
            i += 1
            continue
        if SEPARATOR.match(line) and not paragraph:
            blocks.append({"type": "separator"})
            i += 1
            continue
        if line.startswith("    ") and not paragraph:
            code = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                code.append(lines[i].rstrip("\n")[4:])
                i += 1
            while code and not code[-1].strip():
                code.pop()
            blocks.append({"type": "code", "text": "\n".join(code)})
            continue
        item = LIST_ITEM.match(line)
        if item:
            end_paragraph()
            block, i = list_block(lines, i, context, depth)
            blocks.append(block)
            continue
        if line.lstrip().startswith(">"):
            end_paragraph()
            quoted = []
            while i < len(lines) and lines[i].lstrip().startswith(">"):
                quoted.append(re.sub(r"^\s*> ?", "", lines[i].rstrip("\n")))
                i += 1
            blocks.extend(markdown_blocks(quoted, context, depth))
            continue
        paragraph.append(line)
        i += 1
    end_paragraph()
    return blocks


def list_block(lines, start, context, depth):
    """A list starting at line `start`; items are the lines indented under their marker."""
    first = LIST_ITEM.match(lines[start])
    indent = len(first.group(1))
    ordered = first.group(2)[0].isdigit()
    items = []
    i = start
    while i < len(lines):
        item = LIST_ITEM.match(lines[i])
        if not item or len(item.group(1)) != indent or item.group(2)[0].isdigit() != ordered:
            break
        content_indent = len(lines[i]) - len(item.group(3))
        body = [item.group(3)]
        i += 1
        while i < len(lines):
            line = lines[i].rstrip("\n")
            if not line.strip():
                following = lines[i + 1] if i + 1 < len(lines) else ""
                if following.strip() and len(following) - len(following.lstrip(" ")) > indent:
                    body.append("")
                    i += 1
                    continue
                break
            own_indent = len(line) - len(line.lstrip(" "))
            nested = LIST_ITEM.match(line)
            if own_indent <= indent and (nested or not body[-1].strip()):
                break
            if nested and own_indent <= indent:
                break
            body.append(line[min(own_indent, content_indent):] if own_indent > indent else line.strip())
            i += 1
        # Deeper than the format allows, the items stay at the deepest level as paragraphs.
        inner = markdown_blocks(body, context, depth + 1) if depth + 1 < MAX_NESTING else [
            paragraph_block([piece for piece in body if piece.strip()], context)]
        items.append({"blocks": inner})
        while i < len(lines) and not lines[i].strip():
            following = lines[i + 1] if i + 1 < len(lines) else ""
            if LIST_ITEM.match(following) and len(LIST_ITEM.match(following).group(1)) == indent:
                i += 1
            else:
                break
    return {"type": "list", "ordered": ordered, "items": items}, i


def text_blocks(lines, context):
    """Plain text: paragraphs between blank lines, every line break kept."""
    blocks = []
    paragraph = []
    for line in lines + [""]:
        line = line.rstrip("\n")
        if line.strip():
            paragraph.append(line)
            continue
        if paragraph:
            runs = []
            for number, kept in enumerate(paragraph):
                if number:
                    runs.append({"type": "linebreak"})
                runs.append(text_run(kept, {}))
            blocks.append({"type": "paragraph", "runs": runs})
            paragraph = []
    return blocks


# --- The tree --------------------------------------------------------------------------------------


class Blobs:
    """The files that images and attachments refer to, each stored once."""

    def __init__(self, manifest_folder):
        self.manifest_folder = manifest_folder
        self.entries = []
        self.ids = {}

    def add(self, path):
        real = os.path.realpath(path)
        if real not in self.ids:
            blob = sha256_of(real)
            self.ids[real] = blob
            if all(entry["id"] != blob for entry in self.entries):
                self.entries.append({"id": blob, "path": os.path.relpath(real, self.manifest_folder)})
        return self.ids[real]


class FolderNames:
    """Folder paths as Tovix can hold them: a name of at most 200 bytes, and sibling names that differ
    only in the case of ASCII letters made one folder, as Tovix compares them so."""

    def __init__(self):
        self.known = {}

    def path_of(self, relative_folder):
        path = []
        for name in relative_folder.split(os.sep):
            fitted = name.encode("utf-8")[:MAX_FOLDER_NAME_BYTES].decode("utf-8", "ignore")
            if fitted != name:
                warn("Ordnername auf %d Byte gekürzt: %s" % (MAX_FOLDER_NAME_BYTES, relative_folder))
            key = "\x1f".join(re.sub(r"[A-Z]+", lambda m: m.group(0).lower(), part) for part in path + [fitted])
            path.append(self.known.setdefault(key, fitted))
        return path


def collect_notes(root):
    notes = []
    folders = []
    names = FolderNames()
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(name for name in subfolders if not name.startswith("."))
        relative_folder = os.path.relpath(folder, root)
        folder_path = names.path_of(relative_folder) if relative_folder != "." else []
        if folder_path and folder_path not in folders:
            folders.append(folder_path)
        for name in sorted(files):
            if name.startswith(".") or not name.lower().endswith(NOTE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            notes.append(Note(path, os.path.relpath(path, root), str(uuid.uuid4()), folder_path))
    return notes, folders


def read_lines(note, encoding):
    try:
        with open(note.path, "r", encoding=encoding, newline=None) as stream:
            text = stream.read()
    except UnicodeDecodeError:
        raise ImportFailure("%s ist kein Text in %s (anderer Zeichensatz: --zeichensatz, z. B. cp1252)" %
                            (note.relative, encoding))
    except OSError as failure:
        raise ImportFailure("%s nicht lesbar: %s" % (note.relative, failure.strerror))
    if text.startswith("\ufeff"):
        text = text[1:]
    return text.split("\n")


def document_entry(note, encoding, notes_by_path, blobs):
    lines = read_lines(note, encoding)
    fields, lines = read_front_matter(lines)
    is_markdown = note.path.lower().endswith(MARKDOWN_SUFFIXES)
    context = BodyContext(note, notes_by_path, blobs)
    if is_markdown:
        lines = without_comments_and_definitions(lines, context)
    body = markdown_blocks(lines, context) if is_markdown else text_blocks(lines, context)
    title = fields.get("title", "")
    if not title:
        for index, block in enumerate(body):
            if block["type"] == "heading":
                title = readable_title(plain_text(block["runs"]))
                if title and index == 0:
                    del body[0]
                break
    if not title.strip():
        title = os.path.splitext(os.path.basename(note.path))[0]
    title = " ".join(title.split())
    if len(title) > MAX_TITLE_CHARACTERS:
        warn("Titel auf %d Zeichen gekürzt: %s" % (MAX_TITLE_CHARACTERS, note.relative))
        title = title[:MAX_TITLE_CHARACTERS]
    tags = []
    for name in fields.get("tags", []):
        path = tag_path(name, note.relative)
        if path and path not in tags:
            tags.append(path)
    if len(tags) > MAX_TAGS:
        raise ImportFailure("%s: mehr als %d Tags" % (note.relative, MAX_TAGS))
    kbd = {"format": "KBD", "version": 1, "title": title, "body": body}
    if tags:
        kbd["tags"] = tags
    entry = {"uuid": note.uuid, "created_at": timestamp_of(note.path), "kbd": kbd}
    if note.folder:
        entry["folders"] = [note.folder]
    return entry


def build_manifest(root, manifest_path, name, encoding):
    if not os.path.isdir(root):
        raise ImportFailure("Ordner nicht gefunden: %s" % root)
    notes, folders = collect_notes(root)
    if not notes:
        raise ImportFailure("Keine Notizen (.txt, .md) in %s" % root)
    notes_by_path = {os.path.normcase(os.path.realpath(note.path)): note for note in notes}
    blobs = Blobs(os.path.dirname(os.path.abspath(manifest_path)))
    documents = [document_entry(note, encoding, notes_by_path, blobs) for note in notes]
    manifest = {"format": "Tovix-Import", "version": 1}
    if name:
        manifest["name"] = name
    manifest["blobs"] = blobs.entries
    manifest["folders"] = folders
    manifest["documents"] = documents
    return manifest


def main(arguments):
    parser = argparse.ArgumentParser(
        prog="import-folder.py",
        description="Macht aus einem Ordner mit .txt- und .md-Dateien ein Import-Manifest, aus dem "
        "\"tovix --import MANIFEST.json NEUE.kb\" eine neue Wissensbasis baut (doc/import.md).",
        epilog="Beispiel: scripts/import-folder.py ~/Notizen -o notizen.json && "
        "tovix --import notizen.json notizen.kb")
    parser.add_argument("ordner", help="der Ordner mit den Notizen; Unterordner werden Ordner in Tovix")
    parser.add_argument("-o", "--ausgabe", default="manifest.json",
                        help="das Manifest, das geschrieben wird (Vorgabe: manifest.json); Bilder und Anhänge "
                        "werden relativ zu seinem Ordner genannt")
    parser.add_argument("--name", default="", help="Name der neuen Datenbank (Vorgabe: der Dateiname der .kb)")
    parser.add_argument("--zeichensatz", default="utf-8",
                        help="Zeichensatz der Notizen (Vorgabe: utf-8; ältere Windows-Dateien: cp1252)")
    options = parser.parse_args(arguments)
    try:
        "".encode(options.zeichensatz)
    except LookupError:
        parser.error("unbekannter Zeichensatz: %s" % options.zeichensatz)
    try:
        manifest = build_manifest(options.ordner, options.ausgabe, options.name, options.zeichensatz)
        text = json.dumps(manifest, ensure_ascii=False, indent=1)
        with open(options.ausgabe, "w", encoding="utf-8") as stream:
            stream.write(text + "\n")
    except ImportFailure as failure:
        print("Fehler: %s" % failure, file=sys.stderr)
        return 1
    except OSError as failure:
        print("Fehler: %s: %s" % (failure.filename or options.ausgabe, failure.strerror), file=sys.stderr)
        return 1
    print("%d Notizen, %d Bilder und Anhänge, %d Ordner -> %s" %
          (len(manifest["documents"]), len(manifest["blobs"]), len(manifest["folders"]), options.ausgabe))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
