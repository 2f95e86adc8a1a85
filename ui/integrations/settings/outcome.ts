// The result line under a connection form: what a test, connect or save came to.
import type { IntegrationOutcome } from '../../core/api/integrations'

export interface ResultLineValue {
  ok: boolean
  text: string
}

export async function testOutcome(test: () => Promise<IntegrationOutcome>): Promise<ResultLineValue> {
  try {
    const o = await test()
    return o.ok ? { ok: true, text: 'Connection successful' } : { ok: false, text: o.error || 'Connection failed' }
  } catch {
    return { ok: false, text: 'Request failed' }
  }
}

/** A connect or save: the outcome when the service answered, else the line for a request that failed. */
export async function saveOutcome(
  save: () => Promise<IntegrationOutcome>,
): Promise<{ outcome: IntegrationOutcome | null; line: ResultLineValue | null }> {
  try {
    const outcome = await save()
    return { outcome, line: outcome.ok ? null : { ok: false, text: outcome.error || 'Save failed' } }
  } catch {
    return { outcome: null, line: { ok: false, text: 'Save failed' } }
  }
}
