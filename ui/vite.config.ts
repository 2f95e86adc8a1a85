import { execSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import ui from '@nuxt/ui/vite'
import { budgetReport } from './tools/budget.ts'

function gitCommit(): string {
  try {
    return execSync('git rev-parse --short HEAD', { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim() || 'unknown'
  } catch {
    return 'unknown'
  }
}

// Public runtime settings are baked in at build time; nothing is read from the network at start.
const runtimeConfig = {
  apiBase: process.env.ORVELLA_API_BASE ?? '',
  // The one version of the whole product, also read by the service's and the desktop app's build.
  appVersion: readFileSync(new URL('../VERSION', import.meta.url), 'utf8').trim(),
  gitCommit: gitCommit(),
  analyticsId: process.env.ORVELLA_ANALYTICS_ID ?? '',
  // The public source repository (https://…); the About page links the build's commit there when set.
  sourceUrl: process.env.ORVELLA_SOURCE_URL ?? '',
}

export default defineConfig({
  // Absolute asset URLs: deep routes such as /projects/abc must still find /assets/…; the desktop
  // host serves the same tree at the root of its own scheme.
  base: '/',
  define: {
    __ORVELLA_CONFIG__: JSON.stringify(runtimeConfig),
  },
  plugins: [
    vue(),
    ui({
      colorMode: true,
      router: true,
      ui: {
        colors: { primary: 'neutral', neutral: 'zinc', success: 'green', warning: 'yellow', error: 'red' },
        // Fully rounded controls, large rounded dialogs and text areas. A select's placeholder ("Select a
        // project") is its only visible text, so it gets the muted colour that meets 4.5:1, not the dimmed one.
        button: { slots: { base: 'rounded-full' } },
        input: { slots: { base: 'rounded-full' } },
        select: { slots: { base: 'rounded-full', placeholder: 'truncate text-muted' } },
        selectMenu: { slots: { base: 'rounded-full', placeholder: 'truncate text-muted' } },
        inputMenu: { slots: { base: 'rounded-full' } },
        textarea: { slots: { base: 'rounded-2xl' } },
        modal: { slots: { content: 'rounded-2xl' } },
      },
      // Every icon is bundled so the app never reaches a CDN; names built at run time are listed here.
      icon: {
        clientBundle: {
          scan: true,
          icons: [
            'lucide:sun', 'lucide:moon', 'lucide:monitor', 'lucide:user', 'lucide:building-2',
            'lucide:eye', 'lucide:eye-off', 'lucide:flame', 'lucide:trophy', 'lucide:target',
          ],
        },
      },
    }),
    budgetReport(['timer/TimerPage.vue', 'core/layouts/DefaultLayout.vue']),
  ],
  build: {
    target: 'es2022',
    chunkSizeWarningLimit: 900,
    // Font subsets stay files: the browser fetches one only when a page shows its script (unicode-range),
    // whereas a small subset inlined into the stylesheet would weigh on every first load.
    assetsInlineLimit: (file) => (/\.woff2?$/.test(file) ? false : undefined),
  },
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'e2e/**', 'dist/**'],
    environment: 'node',
    // Local dates and times in the tests mean this zone, wherever and whenever they run.
    env: { TZ: 'Europe/Prague' },
  },
})
