import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { RestoreTexts } from "../data/trash";

// The texts a restore may write into the library, in the user's language.
export function useRestoreTexts(): RestoreTexts {
  const { t } = useTranslation();
  return useMemo(() => ({ clashSuffix: t("trash.restoredSuffix"), fallbackFolder: t("panel.defaultFolderName") }), [t]);
}
