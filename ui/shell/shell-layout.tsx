import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Link, Outlet } from "react-router";
import { ThreeBarsIcon } from "./icons";
import { navEntries } from "./nav-entries";
import { NoticeProvider } from "../notices/notices";

const sidebarId = "navigation-sidebar";

// The sidebar starts collapsed on every start. Below 48rem collapsed means
// off screen, with the round toggle button to bring it in over an overlay;
// from 48rem up it is always in place and the toggle button is gone.
export function ShellLayout() {
  const { t } = useTranslation();
  const [isExpanded, setIsExpanded] = useState(false);
  const toggle = () => setIsExpanded((expanded) => !expanded);

  return (
    <NoticeProvider>
      <button
        type="button"
        onClick={toggle}
        aria-expanded={isExpanded}
        aria-controls={sidebarId}
        aria-label={t(isExpanded ? "navbar.hideNavigation" : "navbar.showNavigation")}
        className="fixed bottom-4 left-4 z-50 cursor-pointer rounded-full bg-(--primary) p-3 text-(--on-primary) shadow-lg md:hidden"
      >
        <ThreeBarsIcon />
      </button>

      <aside
        id={sidebarId}
        className={`fixed inset-y-0 left-0 z-40 border-r border-(--outline-variant) bg-(--surface-container-lowest) transition-all duration-300 ease-in-out ${
          // Off screen it is also invisible, so its links leave the tab order.
          isExpanded ? "w-64 translate-x-0" : "invisible w-20 -translate-x-full md:visible md:translate-x-0"
        }`}
      >
        <nav>
          <ul className="flex flex-col gap-6 px-2 pt-6">
            {navEntries.map(({ nameKey, icon: Icon, path }) => (
              <li key={path}>
                <Link
                  to={path}
                  className="group relative flex cursor-pointer items-center gap-4 rounded-lg p-3 transition-colors hover:bg-(--surface-container-high)"
                >
                  <Icon className="shrink-0 text-(--on-surface-variant) group-hover:text-(--on-surface)" />
                  {isExpanded ? (
                    <span className="font-medium whitespace-nowrap text-(--on-surface)">{t(nameKey)}</span>
                  ) : (
                    <span className="pointer-events-none absolute top-1/2 left-full ml-4 -translate-y-1/2 rounded-lg bg-(--surface-container-high) px-3 py-2 text-sm font-medium whitespace-nowrap text-(--on-surface) opacity-0 shadow-md transition-opacity group-hover:opacity-100 group-focus-visible:opacity-100">
                      {t(nameKey)}
                    </span>
                  )}
                </Link>
              </li>
            ))}
          </ul>
        </nav>
      </aside>

      {isExpanded && <div aria-hidden="true" onClick={toggle} className="fixed inset-0 z-30 bg-black/50 md:hidden" />}

      {/* Screens that place fixed columns of their own read whether the
          sidebar is out, so that they stand beside it rather than over it. */}
      <main data-navigation={isExpanded ? "expanded" : "collapsed"}>
        <Outlet />
      </main>
    </NoticeProvider>
  );
}
