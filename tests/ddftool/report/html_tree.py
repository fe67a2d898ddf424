"""A strict reading of an HTML page with html.parser: every element closed in the order it
was opened (void elements excepted), one root, no stray end tag, and a small tree to query."""
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Node:
    def __init__(self, tag, attrs, parent=None):
        self.tag, self.attrs, self.parent, self.children = tag, dict(attrs), parent, []

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def iter(self, tag=None, cls=None):
        for c in self.children:
            if isinstance(c, Node):
                if (tag is None or c.tag == tag) and (cls is None or cls in c.attrs.get("class", "").split()):
                    yield c
                yield from c.iter(tag, cls)

    def find(self, tag=None, cls=None):
        return next(self.iter(tag, cls), None)


class StrictParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.doc = Node("#document", {})
        self.stack = [self.doc]
        self.errors = []
        self.doctype = None

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        names = [a for a, _ in attrs]
        if len(set(names)) != len(names):
            self.errors.append(f"<{tag}> repeats an attribute: {names}")
        node = Node(tag, attrs, self.stack[-1])
        self.stack[-1].children.append(node)
        if tag not in VOID:
            self.stack.append(node)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            self.errors.append(f"</{tag}> ends a void element")
        elif len(self.stack) < 2 or self.stack[-1].tag != tag:
            self.errors.append(f"</{tag}> where <{self.stack[-1].tag}> is open")
        else:
            self.stack.pop()

    def handle_data(self, data):
        if len(self.stack) == 1 and data.strip():
            self.errors.append(f"text outside the root: {data.strip()[:40]!r}")
        self.stack[-1].children.append(data)


def parse(text):
    """The document's tree; raises AssertionError naming the first fault."""
    p = StrictParser()
    p.feed(text)
    p.close()
    if len(p.stack) != 1:
        p.errors.append("unclosed: " + " ".join(n.tag for n in p.stack[1:]))
    roots = [c for c in p.doc.children if isinstance(c, Node)]
    if len(roots) != 1 or roots[0].tag != "html":
        p.errors.append(f"roots: {[r.tag for r in roots]}")
    if p.doctype is None or p.doctype.lower() != "doctype html":
        p.errors.append(f"doctype {p.doctype!r}")
    assert not p.errors, p.errors
    return roots[0]
