// The preview: a note drawn from its Markdown, the links between notes, the
// colour themes of its code. The pipeline, the worker and the grammars load
// on demand behind MarkdownPreview; nothing here pulls them in.
export { MarkdownPreview, preparePreview } from "./markdown-preview";
export type { PreviewProps } from "./markdown-document";
export { PreviewLinkContext, type PreviewBlock, type PreviewLink } from "./preview-link";
export { linkLibrary, resolveNoteLink, type LinkLibrary } from "./note-links";
export { NoteLinksContext, type NoteLinks } from "./note-links-context";
export { loadSyntaxTheme, storeSyntaxTheme, syntaxThemes, type SyntaxThemeKey } from "./syntax-themes";
