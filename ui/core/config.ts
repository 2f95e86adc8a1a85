// Public runtime settings, fixed when the UI is built (see vite.config.ts).
export interface RuntimeConfig {
  apiBase: string
  appVersion: string
  gitCommit: string
  analyticsId: string
  sourceUrl: string
}

export const runtimeConfig: RuntimeConfig = Object.freeze(
  typeof __ORVELLA_CONFIG__ !== 'undefined'
    ? { ...__ORVELLA_CONFIG__ }
    : { apiBase: '', appVersion: 'unknown', gitCommit: 'unknown', analyticsId: '', sourceUrl: '' },
)

export const PRODUCT_NAME = 'Orvella'

/** The service address handed to the host: apiBase, or this page's own origin when it is empty. */
export function serviceBaseUrl(): string {
  return runtimeConfig.apiBase || (typeof location !== 'undefined' ? location.origin : '')
}
