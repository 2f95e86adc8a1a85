import { errorMessage } from '../../core/api/client'

/** What went wrong, as the service or the failure itself words it, for a toast's description. */
export const failureText = (e: unknown): string | undefined =>
  errorMessage(e) ?? (e instanceof Error ? e.message : undefined)
