import { errorMessage } from '../../core/api/client'

/** What a failed request says about itself, for a toast's description. */
export function failureText(e: unknown): string | undefined {
  return errorMessage(e) ?? (e instanceof Error ? e.message : undefined)
}
