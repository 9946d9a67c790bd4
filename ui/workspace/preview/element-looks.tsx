import type { Element, Root } from "hast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { createContext, useContext, type ComponentPropsWithoutRef, type ElementType, type ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { useTranslation } from "react-i18next";
import type { Components, ExtraProps } from "react-markdown";
import { fencedText, HighlightedCode } from "./code-block";
import { CodeToolbar } from "./code-toolbar";
import { NoteLinksContext } from "./note-links-context";
import { NoteImage, NoteSource } from "./note-pictures";
import { codeLanguage, textOf, writtenLanguage } from "./note-tree";
import type { SyntaxColourTheme } from "./resolve-syntax-theme";

// The preview's own look for each element. Headings, paragraphs, links,
// quotes, lists and inline emphasis that carry a class of their own keep only
// that class (and the typographic preset); list items, check boxes and code
// join their class after the look.

const looks = {
  h1: "mt-6 mb-4 text-[1.5rem] leading-8 font-bold text-(--on-surface)",
  heading: "mt-5 mb-3 text-[1.25rem] leading-7 font-bold text-(--on-surface)",
  p: "my-[1.14286em] text-(--on-surface)",
  a: "font-medium text-(--primary) underline",
  // A link to a note file that is not in the library.
  missingNote: "font-medium text-(--error) underline decoration-dotted cursor-help",
  em: "italic text-(--on-surface)",
  strong: "font-semibold text-(--on-surface)",
  del: "line-through text-(--on-surface)",
  blockquote: "my-[1.33333em] border-l-4 border-(--primary) pl-4 font-medium italic text-(--on-surface-variant)",
  list: "my-[1.14286em] pl-6 text-(--on-surface) in-[li]:my-[0.571429em]",
  li: "my-[0.285714em] pl-[0.428571em] text-(--on-surface) [&.task-list-item]:flex [&.task-list-item]:items-start",
  checkbox: "mt-1 mr-2 size-4",
  code: "rounded-[0.25rem] bg-(--surface-container-high) px-1.5 py-0.5 text-[0.875rem] leading-5",
  // A code block: a frame holding the toolbar row and the code, which every
  // block draws at this one size. 13 px, a step under the 14 px body text:
  // monospace letters run wider and read about as large as the body's. Lines
  // 20 px apart, whole pixels and about one and a half times the size.
  codeFrame:
    "overflow-visible rounded-[0.5rem] border border-(--outline-variant) bg-(--surface-container-low) p-1 text-[0.8125rem] leading-5",
  // Code without a language, in a box spaced as the themes draw theirs.
  plainCode:
    "block overflow-x-auto rounded-[0.375rem] bg-(--surface-container-high) p-[1em] [font-size:inherit] leading-[inherit] font-normal text-(--on-surface)",
  // Preformatted text from the note's HTML, not code.
  preformatted: "overflow-x-auto",
};

type Props<T extends ElementType> = ComponentPropsWithoutRef<T> & ExtraProps;

// Replaces the look when the element brings its own class.
function replacing<T extends "h1" | "h2" | "h3" | "h4" | "h5" | "p" | "a" | "em" | "strong" | "del" | "blockquote" | "ul" | "ol">(
  Tag: T,
  look: string,
) {
  function Look({ node: _node, className, ...props }: Props<T>) {
    const Element = Tag as ElementType;
    return <Element {...props} className={className ?? look} />;
  }
  Look.displayName = `Look(${Tag})`;
  return Look;
}

// A link to another note is marked so that a click opens it in place; one
// whose note is missing looks and says so.
function NoteAnchor({ node: _node, className, href, ...props }: Props<"a">) {
  const { t } = useTranslation();
  const links = useContext(NoteLinksContext);
  const target = href === undefined || !links ? null : links.resolve(href);
  if (target?.kind === "missing") {
    return <a {...props} href={href} data-note-link="missing" title={t("editor.noteNotFound")} className={className ?? looks.missingNote} />;
  }
  return <a {...props} href={href} data-note-link={target ? "note" : undefined} className={className ?? looks.a} />;
}

function joined(look: string, className: string | undefined) {
  return className ? `${look} ${className}` : look;
}

// Set inside a fenced or indented block, so its code element knows it is
// not inline code.
const InsideBlock = createContext(false);

export function elementLooks(theme: SyntaxColourTheme): Components {
  return {
    h1: replacing("h1", looks.h1),
    h2: replacing("h2", looks.heading),
    h3: replacing("h3", looks.heading),
    h4: replacing("h4", looks.heading),
    h5: replacing("h5", looks.heading),
    p: replacing("p", looks.p),
    a: NoteAnchor,
    img: NoteImage,
    source: NoteSource,
    em: replacing("em", looks.em),
    strong: replacing("strong", looks.strong),
    del: replacing("del", looks.del),
    blockquote: replacing("blockquote", looks.blockquote),
    ul: replacing("ul", `${looks.list} list-disc`),
    ol: replacing("ol", `${looks.list} list-decimal`),
    li: ({ node: _node, className, ...props }) => <li {...props} className={joined(looks.li, className)} />,
    // A box always says its checked state, so that one drawn where another
    // note's box stood does not keep that one's mark.
    input: ({ node: _node, className, ...props }) =>
      props.type === "checkbox" ? (
        <input {...props} checked={Boolean(props.checked)} readOnly disabled className={joined(looks.checkbox, className)} />
      ) : (
        <input {...props} className={className} />
      ),
    pre: function Pre({ node, className, children, ...props }) {
      const code = node?.children.find((child): child is Element => child.type === "element" && child.tagName === "code");
      if (!code) return <pre {...props} className={joined(looks.preformatted, className)}>{children}</pre>;
      const classes = code.properties.className;
      return (
        <InsideBlock value={true}>
          <pre {...props} className={joined(looks.codeFrame, className)}>
            <CodeToolbar
              language={writtenLanguage(Array.isArray(classes) ? classes.join(" ") : undefined)}
              text={fencedText(textOf(code))}
            />
            {children}
          </pre>
        </InsideBlock>
      );
    },
    code: function Code({ node: _node, className, children, ...props }) {
      const insideBlock = useContext(InsideBlock);
      const language = codeLanguage(className);
      if (language) {
        return (
          <HighlightedCode language={language} theme={theme}>
            {children}
          </HighlightedCode>
        );
      }
      const look = insideBlock ? looks.plainCode : looks.code;
      return (
        <code {...props} className={joined(look, className)}>
          {children}
        </code>
      );
    },
  };
}

// Draws a sanitised tree, or a part of one, with the looks.
export function drawTree(tree: Root, components: Components): ReactNode {
  return toJsxRuntime(tree, { Fragment, jsx, jsxs, components, ignoreInvalidStyle: true, passKeys: true, passNode: true });
}
