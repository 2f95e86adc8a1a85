import { describe, expect, it } from 'vitest'
import type { Project } from '../core/records'
import { blankProjectForm, blankTagForm, fillForm, formBody } from './forms'

describe('resource forms', () => {
  it('fill from a record: a null description edits as empty text, a null client stays null, other fields stay out', () => {
    const form = blankProjectForm()
    const project: Project = { id: 'p1', name: 'Orchard', color: '#123456', description: null, currency: 'EUR', clientId: null, archived: true }
    fillForm(form, project)
    expect(form).toEqual({ name: 'Orchard', color: '#123456', description: '', currency: 'EUR', clientId: null })
  })

  it('fill replaces what the form held before', () => {
    const form = { ...blankProjectForm(), name: 'edited', description: 'old text', clientId: 'c1' }
    fillForm(form, { name: 'Server', color: '#000000', description: 'Kept', currency: 'CZK', clientId: null })
    expect(form).toEqual({ name: 'Server', color: '#000000', description: 'Kept', currency: 'CZK', clientId: null })
  })

  it.each([
    ['an empty description goes as null', '', null],
    ['a description goes as typed', '  spaced ', '  spaced '],
  ])('body: %s', (_, description, sent) => {
    const body = formBody({ ...blankProjectForm(), name: ' Name ', description })
    expect(body).toEqual({ name: ' Name ', color: '#10b981', description: sent, currency: 'CZK', clientId: null })
    // the field order of the request stays that of the form
    expect(Object.keys(body)).toEqual(['name', 'color', 'description', 'currency', 'clientId'])
  })

  it('a form without a description sends none', () => {
    expect(formBody(blankTagForm())).toEqual({ name: '', color: '#10b981' })
  })
})
