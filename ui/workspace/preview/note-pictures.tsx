import { useEffect, useState, type ComponentPropsWithoutRef, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import type { ExtraProps } from "react-markdown";
import { arrivedPicture, remotePicture } from "../../data/remote-pictures";
import { remoteAddress } from "./remote-images";
import { srcsetCandidates, srcsetOf } from "./safe-html";

// The note's pictures. A remote one reaches the preview only once the user
// allowed it (until then its address is taken out of the tree and it is
// drawn as a placeholder), and then through the host: the document's
// policy would refuse the address itself.

type PictureState = { kind: "local" } | { kind: "loading" } | { kind: "shown"; src: string } | { kind: "failed" };

// The picture at `address` as the preview can show it.
function useShownPicture(address: string | undefined): PictureState {
  const remote = address === undefined ? null : remoteAddress(address);
  const arrived = remote ? arrivedPicture(remote) : undefined;
  const [state, setState] = useState<{ remote: string; shown: PictureState } | null>(null);
  useEffect(() => {
    if (!remote || arrived) return;
    let current = true;
    remotePicture(remote).then(
      (src) => current && setState({ remote, shown: { kind: "shown", src } }),
      (error: unknown) => {
        console.error(`Failed to fetch the picture ${remote}:`, error);
        if (current) setState({ remote, shown: { kind: "failed" } });
      },
    );
    return () => {
      current = false;
    };
  }, [remote, arrived]);
  if (!remote) return { kind: "local" };
  if (arrived) return { kind: "shown", src: arrived };
  return state?.remote === remote ? state.shown : { kind: "loading" };
}

// A size written as an attribute ("20", "20px", "50%") as CSS.
function cssSize(value: unknown): string | undefined {
  if (typeof value === "number") return `${value}px`;
  if (typeof value !== "string" || !value.trim()) return undefined;
  return /^\d+(\.\d+)?$/.test(value.trim()) ? `${value.trim()}px` : value.trim();
}

// Stands where a picture is not shown (not allowed, on its way, or
// failed): its text on one line, cut with an ellipsis where the picture's
// box is narrower, the whole text as its name and tooltip.
export function PicturePlaceholder({
  alt,
  width,
  height,
  style,
  state,
}: {
  alt?: string;
  width?: unknown;
  height?: unknown;
  style?: CSSProperties;
  state: "blocked" | "loading" | "failed";
}) {
  const { t } = useTranslation();
  const name = alt?.trim() || t("editor.remotePicture");
  return (
    <span
      role="img"
      aria-label={name}
      title={name}
      data-picture-placeholder={state}
      aria-busy={state === "loading" || undefined}
      style={{ ...style, width: cssSize(width) ?? style?.width, maxHeight: cssSize(height) ?? style?.maxHeight }}
      className="inline-block max-w-full truncate rounded-[0.25rem] border border-dashed border-(--outline-variant) bg-(--surface-container) px-1.5 align-middle text-xs leading-5 text-(--on-surface-variant) not-italic"
    >
      {name}
    </span>
  );
}

type ImageProps = ComponentPropsWithoutRef<"img"> & ExtraProps & { "data-remote-picture"?: string };

export function NoteImage({ node: _node, "data-remote-picture": blocked, ...props }: ImageProps) {
  const picture = useShownPicture(typeof props.src === "string" ? props.src : undefined);
  if (blocked || picture.kind === "loading" || picture.kind === "failed") {
    const state = blocked ? "blocked" : picture.kind === "loading" ? "loading" : "failed";
    return <PicturePlaceholder alt={props.alt} width={props.width} height={props.height} style={props.style} state={state} />;
  }
  return <img {...props} src={picture.kind === "shown" ? picture.src : props.src} />;
}

// A source of a picture element: its remote candidates, each fetched by
// the host, join it once all are there.
export function NoteSource({ node: _node, srcSet, ...props }: ComponentPropsWithoutRef<"source"> & ExtraProps) {
  const candidates = typeof srcSet === "string" ? srcsetCandidates(srcSet) : [];
  const remote = candidates.map(([address]) => remoteAddress(address));
  const wanted = remote.filter((address): address is string => address !== null);
  const key = wanted.join("\n");
  const [shown, setShown] = useState<{ key: string; srcs: string[] } | null>(null);
  useEffect(() => {
    if (!key) return;
    let current = true;
    Promise.all(key.split("\n").map(remotePicture)).then(
      (srcs) => current && setShown({ key, srcs }),
      (error: unknown) => console.error("Failed to fetch a picture of a srcset:", error),
    );
    return () => {
      current = false;
    };
  }, [key]);
  if (!key) return <source {...props} srcSet={srcSet} />;
  if (shown?.key !== key) {
    const local = candidates.filter((_, at) => remote[at] === null);
    return local.length ? <source {...props} srcSet={srcsetOf(local)} /> : null;
  }
  let next = 0;
  const swapped = candidates.map(([address, descriptors], at): [string, string] =>
    remote[at] === null ? [address, descriptors] : [shown.srcs[next++], descriptors],
  );
  return <source {...props} srcSet={srcsetOf(swapped)} />;
}
