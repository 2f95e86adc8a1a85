import { gzipSync } from 'node:zlib'
import type { Plugin } from 'vite'

// Prints what the first load of the app costs (entry JS, its static imports and the CSS, gzipped) and
// which chunks load lazily, so a heavy import in the shell shows up at build time.
const FIRST_LOAD_BUDGET_KB = 250

export function budgetReport(firstRouteModules: string[] = []): Plugin {
  return {
    name: 'orvella-budget',
    apply: 'build',
    generateBundle(_options, bundle) {
      const chunks = Object.values(bundle)
      const entry = chunks.find((c) => c.type === 'chunk' && c.isEntry)
      if (!entry || entry.type !== 'chunk') return
      const byName = new Map(chunks.map((c) => [c.fileName, c]))
      const seen = new Set<string>()
      const visit = (name: string) => {
        if (seen.has(name)) return
        seen.add(name)
        const c = byName.get(name)
        if (c?.type === 'chunk') {
          c.imports.forEach(visit)
          c.viteMetadata?.importedCss.forEach((css) => seen.add(css))
        }
      }
      visit(entry.fileName)
      // The first page also needs its own lazily loaded chunks (layout and view of /).
      for (const c of chunks)
        if (c.type === 'chunk' && c.facadeModuleId && firstRouteModules.some((m) => c.facadeModuleId!.endsWith(m))) visit(c.fileName)
      const size = (name: string) => {
        const c = byName.get(name)
        if (!c) return 0
        const data = c.type === 'chunk' ? c.code : c.source
        return gzipSync(typeof data === 'string' ? Buffer.from(data) : Buffer.from(data)).length
      }
      let first = 0
      for (const name of seen) if (/\.(js|css)$/.test(name)) first += size(name)
      const lazy = chunks.filter((c) => c.type === 'chunk' && c.isDynamicEntry).length
      const kb = (first / 1024).toFixed(1)
      const verdict = first <= FIRST_LOAD_BUDGET_KB * 1024 ? 'within' : 'OVER'
      console.log(`\n[budget] first load of / (JS + CSS, gzip): ${kb} KB — ${verdict} the ${FIRST_LOAD_BUDGET_KB} KB budget`)
      console.log(`[budget] lazily loaded chunks: ${lazy}`)
      if (process.env.BUDGET_VERBOSE)
        for (const name of [...seen].sort((a, b) => size(b) - size(a)).slice(0, 25))
          console.log(`[budget]   ${(size(name) / 1024).toFixed(1).padStart(6)} KB  ${name}`)
    },
  }
}
