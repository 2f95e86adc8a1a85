/// <reference types="vite/client" />
declare const __ORVELLA_CONFIG__: {
  apiBase: string
  appVersion: string
  gitCommit: string
  analyticsId: string
}
