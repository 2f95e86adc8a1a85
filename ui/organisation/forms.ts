// The edit forms of projects, clients and tags: blank for the new-item dialogs, filled from a record on
// the settings tabs, and sent back as the request body.
import type { Currency } from '../core/records'
import { CLIENT_PALETTE, nextColour } from './palette'

/** The items of the same kind the workspace has: a new one takes the palette colour they use least. */
type Siblings = readonly { color: string }[]
const colours = (siblings: Siblings) => siblings.map((s) => s.color)

export const blankProjectForm = (siblings: Siblings = []) => ({
  name: '', color: nextColour(colours(siblings)), description: '', currency: 'CZK' as Currency, clientId: null as string | null,
})
export const blankClientForm = (siblings: Siblings = []) => ({
  name: '', color: nextColour(colours(siblings), CLIENT_PALETTE), description: '', currency: 'CZK' as Currency,
})
export const blankTagForm = (siblings: Siblings = []) => ({ name: '', color: nextColour(colours(siblings)) })

/** The fields every form has; the shared form parts show currency and description only where present. */
export interface ResourceForm {
  name: string
  color: string
  description?: string
  currency?: Currency
}

export type FormBody<F> = { [K in keyof F]: K extends 'description' ? F[K] | null : F[K] }

/** Copies the form's own fields from a record; a null description edits as empty text. */
export function fillForm<F extends object>(form: F, record: object): void {
  const from = record as Record<string, unknown>
  for (const key of Object.keys(form) as (keyof F & string)[]) {
    form[key] = (key === 'description' ? (from[key] ?? '') : from[key]) as F[typeof key]
  }
}

/** The request body of a form: the fields as typed, an empty description sent as null. */
export function formBody<F extends object>(form: F): FormBody<F> {
  const body = { ...form } as Record<string, unknown>
  if ('description' in body) body.description = body.description || null
  return body as FormBody<F>
}
