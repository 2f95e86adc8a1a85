export interface PageTab {
  id: string
  label: string
  icon: string
  to: string
}

const trimSlash = (p: string) => (p.length > 1 && p.endsWith('/') ? p.slice(0, -1) : p)

/** Which tab is active: the default one at the base path, otherwise the one named after base/. */
export function activeTabId(tabs: PageTab[], basePath: string, path: string, defaultTab?: string): string | undefined {
  const def = defaultTab ?? tabs[0]?.id
  const current = trimSlash(path)
  if (current === trimSlash(basePath)) return def
  return tabs.find((t) => current.startsWith(`${trimSlash(basePath)}/${t.id}`))?.id
}

/** The tab whose path matches the current path best (longest equal or prefix-with-slash path). */
export function bestMatchingTab(tabs: PageTab[], path: string): PageTab | undefined {
  let best: PageTab | undefined
  for (const t of tabs) {
    const tp = trimSlash(t.to)
    if (path === tp || path === `${tp}/` || path.startsWith(`${tp}/`)) if (!best || tp.length > trimSlash(best.to).length) best = t
  }
  return best
}
