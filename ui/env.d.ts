/// <reference types="vite/client" />
declare const __ORVELLA_CONFIG__: {
  apiBase: string
  appVersion: string
  gitCommit: string
  analyticsId: string
  sourceUrl: string
}

// Tools that read TypeScript without vue-tsc (the linter) cannot open a .vue file: to them an import of one is
// some component rather than an unresolved `any`. vue-tsc resolves the real file first and keeps its own types.
declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent
  export default component
}
